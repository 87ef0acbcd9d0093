#pragma once

#include <QDateEdit>
#include <string>

#include "collection/controls/data_aware/db_control.h"
#include "platform/date_time.h"

namespace koralind::collection {

// The data-aware date edit with a calendar drop-down. A null field shows an empty box; Clear
// empties the value (the field is written null). Only the user's change (typed, stepped, picked
// in the calendar or the menu, or made while the edit has the focus) and SetDate/Clear edit the
// record: a date the program sets on the editor is shown and never written, so showing a record
// cannot change it.
class TdxDBDateEdit : public QDateEdit, public TDBControl {
    Q_OBJECT

public:
    explicit TdxDBDateEdit(platform::TComponent* owner, QWidget* parent = nullptr);

    static const platform::TClassInfo& StaticClassInfo();
    const platform::TClassInfo& ClassInfo() const override { return StaticClassInfo(); }

    std::string Text() const override;
    bool IsEmpty() const { return date() == minimumDate(); }
    // The date as days since 1899-12-30; 0 when empty.
    platform::TDateTime Date() const;
    void SetDate(platform::TDateTime value);
    void Clear();

    platform::TNotifyEvent OnChange;

protected:
    void DataChange() override;
    void UpdateData() override;
    void ReadOnlyChange() override;
    bool event(QEvent* event) override;
    void stepBy(int steps) override;
    void keyPressEvent(QKeyEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;

private:
    bool ChangedByUser() const;

    // The depth of the user's input events this edit is handling.
    int userInput_ = 0;
};

QDate ToQDate(platform::TDateTime value);
platform::TDateTime FromQDate(const QDate& date);

}  // namespace koralind::collection
