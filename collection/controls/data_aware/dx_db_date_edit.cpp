/*
 * Edits a date field as text, with QDate as the form between the text and the day count the field
 * takes. ReadTypedDate is the one place where the box's text is interpreted; Date, DropDown,
 * UpdateData and the key handling all build on it and on its distinction between empty and
 * unreadable. Typed text may stay unreadable while the user works and is judged when it is
 * written. Calendar picks and the Up and Down keys go through TypeDate, which asks for editing
 * first.
 */
#include "collection/controls/data_aware/dx_db_date_edit.h"

#include <QAction>
#include <QCalendarWidget>
#include <QFrame>
#include <QKeyEvent>
#include <QStyle>
#include <QVBoxLayout>
#include <cmath>

#include "collection/controls/common/qt_text.h"
#include "collection/controls/common/style_icons.h"
#include "platform/class_info_builder.h"
#include "platform/date_time_text.h"
#include "platform/format_settings.h"

namespace koralind::collection {
namespace {

// 1899-12-30, the day TDateTime counts from.
const QDate kDateZero(1899, 12, 30);

// A typed date in the format settings' short date or as an ISO date with a four-digit year.
bool ParseDateText(const std::string& text, platform::TDateTime& value) {
    // The current settings go first, so a text that both forms would accept is read the user's
    // way. The ISO form is tried only when the first dash follows four characters: "2020-03-15"
    // has it at index 4, "20-03-15" at 2 and is refused. The settings are copied before the
    // change, so the current ones stay as they are.
    const platform::FormatSettings& settings = platform::CurrentFormatSettings();
    if (platform::TryStrToDate(text, value, settings)) return true;
    if (ToQString(text).trimmed().indexOf(QLatin1Char('-')) != 4) return false;
    platform::FormatSettings iso = settings;
    iso.ShortDateFormat = "yyyy-mm-dd";
    iso.DateSeparator = "-";
    return platform::TryStrToDate(text, value, iso);
}

std::string DateText(const QDate& date) {
    return platform::DateToStr(FromQDate(date));
}

}  // namespace

QDate ToQDate(platform::TDateTime value) {
    // The fraction is the time of day and is dropped: 2.75 becomes day 2, which is 1900-01-01.
    return kDateZero.addDays(static_cast<qint64>(std::floor(value)));
}

platform::TDateTime FromQDate(const QDate& date) {
    return static_cast<platform::TDateTime>(kDateZero.daysTo(date));
}

TdxDBDateEdit::TdxDBDateEdit(platform::TComponent* owner, QWidget* parent)
    : QLineEdit(parent), TDBControl(owner, *this) {
    QAction* dropDown = addAction(StandardIcon(*style(), QStyle::SP_ArrowDown), QLineEdit::TrailingPosition);
    connect(dropDown, &QAction::triggered, this, &TdxDBDateEdit::DropDown);
    // textChanged also fires for setText, so OnChange runs when a record is shown. textEdited
    // below fires for the user's typing only, which keeps showing a record from counting as an
    // edit.
    connect(this, &QLineEdit::textChanged, this, [this] {
        if (OnChange) OnChange(this);
    });
    connect(this, &QLineEdit::textEdited, this, [this] {
        // The typed text is copied first, so that the closure can put it back even if the box's
        // text has been replaced by then.
        const QString typed = QLineEdit::text();
        UserChanged([this, typed] { setText(typed); });
    });
}

const platform::TClassInfo& TdxDBDateEdit::StaticClassInfo() {
    using D = TdxDBDateEdit;
    static const platform::TClassInfo info =
        platform::TClassInfoBuilder<D>("TdxDBDateEdit", &TDBControl::StaticClassInfo())
            .Float("Date", &D::Date, &D::SetDate)
            .Event("OnChange", "TNotifyEvent", &D::OnChange)
            .Build();
    return info;
}

std::string TdxDBDateEdit::Text() const {
    return ToStdString(QLineEdit::text());
}

bool TdxDBDateEdit::ReadTypedDate(QDate& date) const {
    // There are three outcomes: true with a valid date, true with an invalid date for an empty
    // box, and false for unreadable text. Callers must test isValid() before using the date.
    date = QDate();
    if (IsEmpty()) return true;
    platform::TDateTime value = 0;
    if (!ParseDateText(Text(), value)) return false;
    date = ToQDate(value);
    return true;
}

platform::TDateTime TdxDBDateEdit::Date() const {
    QDate date;
    // The result 0 is also the day 1899-12-30, so it does not tell that date from an empty or
    // unreadable box.
    return ReadTypedDate(date) && date.isValid() ? FromQDate(date) : 0;
}

void TdxDBDateEdit::SetDate(platform::TDateTime value) {
    if (!EnsureEditing()) return;
    setText(ToQString(DateText(ToQDate(value))));
    MarkModified();
}

void TdxDBDateEdit::Clear() {
    // An empty box, or one with only blanks, is left alone and no edit is started.
    if (IsEmpty() || !EnsureEditing()) return;
    setText(QString());
    MarkModified();
}

void TdxDBDateEdit::TypeDate(const QDate& date) {
    // The Up and Down keys reach this in a read-only box too, so the test is needed here.
    if (isReadOnly() || !EnsureEditing()) return;
    setText(ToQString(DateText(date)));
    MarkModified();
}

// The calendar is made the first time it is wanted: an edit page holds many date boxes, and
// each calendar cost its page more to build than the box itself.
QCalendarWidget& TdxDBDateEdit::Calendar() {
    if (calendar_ != nullptr) return *calendar_;
    // The frame belongs to the box and the calendar to the frame, so Qt deletes them together with
    // the box.
    popup_ = new QFrame(this, Qt::Popup);
    popup_->setFrameShape(QFrame::StyledPanel);
    auto* layout = new QVBoxLayout(popup_);
    layout->setContentsMargins(1, 1, 1, 1);
    calendar_ = new QCalendarWidget(popup_);
    layout->addWidget(calendar_);
    // clicked reports a pick with the mouse, activated one with Enter or a double click; both
    // close the popup and go the same way.
    connect(calendar_, &QCalendarWidget::clicked, this, [this](const QDate& date) {
        popup_->hide();
        TypeDate(date);
    });
    connect(calendar_, &QCalendarWidget::activated, this, [this](const QDate& date) {
        popup_->hide();
        TypeDate(date);
    });
    return *calendar_;
}

void TdxDBDateEdit::DropDown() {
    if (isReadOnly()) return;
    QCalendarWidget& calendar = Calendar();
    QDate shown;
    if (!ReadTypedDate(shown) || !shown.isValid()) shown = QDate::currentDate();
    calendar.setSelectedDate(shown);
    calendar.setCurrentPage(shown.year(), shown.month());
    popup_->adjustSize();
    popup_->move(mapToGlobal(rect().bottomLeft()));
    // Shown before the calendar takes the focus, because focusOutEvent tells by the visible popup
    // that the box is not being left.
    popup_->show();
    calendar.setFocus();
}

void TdxDBDateEdit::DataChange() {
    const platform::db::TField* field = Field();
    setText(field != nullptr && !field->IsNull() ? ToQString(DateText(ToQDate(field->AsDateTime())))
                                                 : QString());
}

void TdxDBDateEdit::UpdateData() {
    QDate typed;
    if (!ReadTypedDate(typed)) {
        const QDate today = QDate::currentDate();
        // The message gives today as the example, in the user's format, and adds the ISO form only
        // where it differs, so the same text is not offered twice.
        std::string example = DateText(today);
        const std::string iso = ToStdString(today.toString(Qt::ISODate));
        if (example != iso) example += " or " + iso;
        RefuseInput("\"" + Text() + "\" is not a date; type it as " + example + ".");
    }
    // An invalid date stands for an empty box here and is written as null.
    if (typed.isValid()) {
        Field()->SetAsDateTime(FromQDate(typed));
    } else {
        Field()->Clear();
    }
}

void TdxDBDateEdit::ReadOnlyChange() {
    setReadOnly(!DataLink().CanModify());
}

void TdxDBDateEdit::keyPressEvent(QKeyEvent* event) {
    const int key = event->key();
    if (key == Qt::Key_Escape && DataLink().IsModified()) {
        ResetToField();
        event->accept();
        return;
    }
    // Ctrl+Delete empties the whole box; Delete alone goes on to the line edit and removes a
    // character.
    if (key == Qt::Key_Delete && event->modifiers() == Qt::ControlModifier) {
        Clear();
        event->accept();
        return;
    }
    if (key == Qt::Key_F4 || (key == Qt::Key_Down && event->modifiers() == Qt::AltModifier)) {
        DropDown();
        event->accept();
        return;
    }
    if ((key == Qt::Key_Up || key == Qt::Key_Down) && event->modifiers() == Qt::NoModifier) {
        QDate date;
        // From an empty box both keys give today; from 2020-02-29, Up gives 2020-03-01. Unreadable
        // text is left for the user to correct, though the key is still used up.
        if (ReadTypedDate(date)) {
            TypeDate(date.isValid() ? date.addDays(key == Qt::Key_Up ? 1 : -1)
                                    : QDate::currentDate());
        }
        event->accept();
        return;
    }
    if (key == Qt::Key_Return || key == Qt::Key_Enter) {
        QDate date;
        if (!ReadTypedDate(date)) {
            // Refused here, not passed on to a dialog's default button.
            WritePendingChange();
            event->accept();
            return;
        }
    }
    QLineEdit::keyPressEvent(event);
}

void TdxDBDateEdit::focusOutEvent(QFocusEvent* event) {
    // Opening the calendar is no leaving: its pick is written like a typed date.
    if (popup_ == nullptr || !popup_->isVisible()) WritePendingChange();
    QLineEdit::focusOutEvent(event);
}

}  // namespace koralind::collection
