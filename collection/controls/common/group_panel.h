#pragma once

#include <QFrame>
#include <QImage>

#include "collection/controls/common/control.h"

class QToolButton;

namespace koralind::collection {

// The collapsible captioned panel that holds one group of an edit page: a caption bar with the
// group's caption and a button that collapses the panel to its caption bar and expands it again,
// a background colour or tiled picture, and a bottom edge the user may drag to change the height.
// Placed in a top-to-bottom stack (a vertical layout), it takes exactly its height; OnResize runs
// whenever its size changes.
class TGroupPanel : public QFrame, public TControl {
    Q_OBJECT

public:
    static constexpr int kCaptionHeight = 20;

    explicit TGroupPanel(platform::TComponent* owner, QWidget* parent = nullptr);

    static const platform::TClassInfo& StaticClassInfo();
    const platform::TClassInfo& ClassInfo() const override { return StaticClassInfo(); }

    // The caption is the control's text.
    std::string Text() const override { return StoredText(); }
    // The height when expanded.
    int FullHeight() const { return fullHeight_; }
    void SetFullHeight(int height);
    bool Expanded() const { return expanded_; }
    void SetExpanded(bool expanded);
    bool UserResizable() const { return userResizable_; }
    void SetUserResizable(bool resizable);
    bool ShowCaption() const { return showCaption_; }
    void SetShowCaption(bool show);
    TColor CaptionColor() const { return captionColor_; }
    void SetCaptionColor(TColor color);
    TColor CaptionFontColor() const { return captionFontColor_; }
    void SetCaptionFontColor(TColor color);
    // 0: the application's size.
    int CaptionFontSize() const { return captionFontSize_; }
    void SetCaptionFontSize(int points);
    // Drawn tiled over the panel below the caption bar; a null image draws none.
    const QImage& Background() const { return background_; }
    void SetBackground(const QImage& picture);
    QToolButton& CollapseButton() const { return *collapseButton_; }

protected:
    void TextChanged() override { update(); }
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    void ApplyHeight();
    bool OnBottomEdge(const QPoint& point) const;

    QToolButton* collapseButton_;
    QImage background_;
    int fullHeight_ = 100;
    bool expanded_ = true;
    bool userResizable_ = false;
    bool showCaption_ = true;
    TColor captionColor_ = clBtnFace;
    TColor captionFontColor_ = clWindowText;
    int captionFontSize_ = 0;
    // The height when a drag of the bottom edge began; -1 while none runs.
    int dragStartHeight_ = -1;
    int dragStartY_ = 0;
};

}  // namespace koralind::collection
