#pragma once

#include <QTextDocument>
#include <QWidget>
#include <memory>
#include <string>

#include "collection/controls/common/control.h"

namespace koralind::collection {

// A caption label that renders simple HTML (bold, italic, colour, line breaks) as rich text. The
// text comes from templates other people write, so the label loads no resource (no image, no
// style sheet, local or remote) and follows no link: it only draws the text. Transparent.
class THTMLabel : public QWidget, public TControl {
    Q_OBJECT

public:
    explicit THTMLabel(platform::TComponent* owner, QWidget* parent = nullptr);
    ~THTMLabel() override;

    static const platform::TClassInfo& StaticClassInfo();
    const platform::TClassInfo& ClassInfo() const override { return StaticClassInfo(); }

    const std::string& HTMLText() const { return html_; }
    void SetHTMLText(const std::string& html);
    // The control that takes the focus for the label (its accelerator).
    QWidget* FocusControl() const { return focusControl_; }
    void SetFocusControl(QWidget* control) { focusControl_ = control; }
    // The height one line of the label's font takes.
    int LineHeight() const;
    // The text as the label lays it out (for tests: what a reader sees).
    QString PlainText() const;

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    std::unique_ptr<QTextDocument> document_;
    std::string html_;
    QWidget* focusControl_ = nullptr;
};

}  // namespace koralind::collection
