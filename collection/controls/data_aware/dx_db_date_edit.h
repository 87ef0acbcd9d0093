#pragma once

#include <QDate>
#include <QLineEdit>
#include <string>

#include "collection/controls/data_aware/db_control.h"
#include "platform/date_time.h"

class QCalendarWidget;
class QFrame;

namespace koralind::collection {

// The data-aware date edit: a text box with a calendar drop-down. It shows the field's date in the
// format settings' short date, an empty box for a null field. The user may type a date in that
// format or as an ISO date (2020-03-15), step it by a day with Up and Down, or pick it in the
// calendar, which opens at the box's date and at today for an empty box. Text that is no date
// stays in the box and is refused, with a message naming the field, when the record is written or
// the box is left (the record keeps its date). An emptied box writes null. Only the user's change
// and SetDate/Clear edit the record: showing a record never changes it.
class TdxDBDateEdit : public QLineEdit, public TDBControl {
    Q_OBJECT

public:
    explicit TdxDBDateEdit(platform::TComponent* owner, QWidget* parent = nullptr);

    static const platform::TClassInfo& StaticClassInfo();
    const platform::TClassInfo& ClassInfo() const override { return StaticClassInfo(); }

    std::string Text() const override;
    bool IsEmpty() const { return QLineEdit::text().trimmed().isEmpty(); }
    // The date as days since 1899-12-30; 0 when the box is empty or holds no date.
    platform::TDateTime Date() const;
    void SetDate(platform::TDateTime value);
    void Clear();

    QCalendarWidget& Calendar();
    // Opens the calendar below the box (the drop-down button, Alt+Down, F4).
    void DropDown();

    platform::TNotifyEvent OnChange;

protected:
    void DataChange() override;
    void UpdateData() override;
    void ReadOnlyChange() override;
    void keyPressEvent(QKeyEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;

private:
    // The date the box's text stands for (an invalid date for an empty box); false when the text
    // is no date.
    bool ReadTypedDate(QDate& date) const;
    // The user chose a date (calendar, Up, Down): editing is asked for first.
    void TypeDate(const QDate& date);

    QFrame* popup_ = nullptr;
    QCalendarWidget* calendar_ = nullptr;
};

QDate ToQDate(platform::TDateTime value);
platform::TDateTime FromQDate(const QDate& date);

}  // namespace koralind::collection
