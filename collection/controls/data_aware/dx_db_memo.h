#pragma once

#include <QPlainTextEdit>
#include <string>

#include "collection/controls/data_aware/db_control.h"

namespace koralind::collection {

// The data-aware memo: the whole text of a memo (or string) field, several lines. OnChange runs
// at every change of the text, also when a record change shows another value; Escape drops the
// change.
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
};

}  // namespace koralind::collection
