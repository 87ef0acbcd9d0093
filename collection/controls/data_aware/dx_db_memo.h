#pragma once

#include <QPlainTextEdit>
#include <string>

#include "collection/controls/data_aware/db_control.h"

namespace koralind::collection {

// The data-aware memo: the whole text of a memo (or string) field, several lines. OnChange runs
// at every change of the text, also when a record change shows another value; Escape drops the
// change. A text longer than kMaxMemoEdited characters is shown in part, read-only, with a note
// (the box laid out a 10 MB text for minutes and every key again), and a paste that would make
// the text longer is refused with a message. The box lays out the paragraph being edited whole
// at each change: a paste of a million characters without a line break took half a second, and
// so did every key after it; a tenth of that keeps the box responsive.
inline constexpr qsizetype kMaxMemoEdited = 100'000;
inline constexpr qsizetype kMemoShownPart = 100'000;

class TdxDBMemo : public QPlainTextEdit, public TDBControl {
    Q_OBJECT

public:
    explicit TdxDBMemo(platform::TComponent* owner, QWidget* parent = nullptr);

    static const platform::TClassInfo& StaticClassInfo();
    const platform::TClassInfo& ClassInfo() const override { return StaticClassInfo(); }

    std::string Text() const override;

    platform::TNotifyEvent OnChange;

protected:
    void DataChange() override;
    void UpdateData() override;
    void ReadOnlyChange() override;
    void TextChanged() override;
    void keyPressEvent(QKeyEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
    void insertFromMimeData(const QMimeData* source) override;

private:
    // The field's text is longer than the box edits; the box shows a part of it.
    bool shownInPart_ = false;
};

}  // namespace koralind::collection
