#include "collection/controls/data_aware/dx_db_date_edit.h"

#include <QCalendarWidget>
#include <QKeyEvent>
#include <QLineEdit>
#include <cmath>

#include "collection/controls/common/qt_text.h"
#include "platform/class_info_builder.h"

namespace koralind::collection {
namespace {

// The date that stands for "no date": the earliest the editor offers, shown as a blank.
const QDate kNoDate(1752, 9, 14);
// 1899-12-30, the day TDateTime counts from.
const QDate kDateZero(1899, 12, 30);

}  // namespace

QDate ToQDate(platform::TDateTime value) {
    return kDateZero.addDays(static_cast<qint64>(std::floor(value)));
}

platform::TDateTime FromQDate(const QDate& date) {
    return static_cast<platform::TDateTime>(kDateZero.daysTo(date));
}

TdxDBDateEdit::TdxDBDateEdit(platform::TComponent* owner, QWidget* parent)
    : QDateEdit(parent), TDBControl(owner, *this) {
    ForwardInputEvents(*lineEdit());
    setCalendarPopup(true);
    setMinimumDate(kNoDate);
    setSpecialValueText(QStringLiteral(" "));
    setDate(kNoDate);
    connect(this, &QDateEdit::dateChanged, this, [this](const QDate& changed) {
        if (!Loading() && !DataLink().IsModified() && ChangedByUser()) {
            if (!UserChanged([this, changed] { setDate(changed); })) return;
        }
        if (OnChange) OnChange(this);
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
    return IsEmpty() ? std::string() : ToStdString(lineEdit()->text());
}

platform::TDateTime TdxDBDateEdit::Date() const {
    return IsEmpty() ? 0 : FromQDate(date());
}

void TdxDBDateEdit::SetDate(platform::TDateTime value) {
    if (!EnsureEditing()) return;
    setDate(ToQDate(value));
    MarkModified();
}

void TdxDBDateEdit::Clear() {
    if (IsEmpty() || !EnsureEditing()) return;
    setDate(kNoDate);
    MarkModified();
}

void TdxDBDateEdit::stepBy(int steps) {
    if (isReadOnly() || !EnsureEditing()) return;
    QDateEdit::stepBy(steps);
    MarkModified();
}

bool TdxDBDateEdit::ChangedByUser() const {
    return userInput_ > 0 || hasFocus() || (calendarPopup() && calendarWidget()->isVisible());
}

bool TdxDBDateEdit::event(QEvent* event) {
    switch (event->type()) {
        case QEvent::KeyPress:
        case QEvent::KeyRelease:
        case QEvent::InputMethod:
        case QEvent::ContextMenu:
        case QEvent::MouseButtonPress:
        case QEvent::MouseButtonRelease:
        case QEvent::MouseButtonDblClick:
        case QEvent::MouseMove:
        case QEvent::Wheel: {
            ++userInput_;
            const struct Done {
                int& depth;
                ~Done() { --depth; }
            } done{userInput_};
            return QDateEdit::event(event);
        }
        default:
            return QDateEdit::event(event);
    }
}

void TdxDBDateEdit::DataChange() {
    const platform::db::TField* field = Field();
    setDate(field != nullptr && !field->IsNull() ? ToQDate(field->AsDateTime()) : kNoDate);
}

void TdxDBDateEdit::UpdateData() {
    if (IsEmpty()) {
        Field()->Clear();
    } else {
        Field()->SetAsDateTime(FromQDate(date()));
    }
}

void TdxDBDateEdit::ReadOnlyChange() {
    setReadOnly(!DataLink().CanModify());
}

void TdxDBDateEdit::keyPressEvent(QKeyEvent* event) {
    if (event->key() == Qt::Key_Escape && DataLink().IsModified()) {
        ResetToField();
        event->accept();
        return;
    }
    if (event->key() == Qt::Key_Delete && event->modifiers() == Qt::ControlModifier) {
        Clear();
        event->accept();
        return;
    }
    QDateEdit::keyPressEvent(event);
}

void TdxDBDateEdit::focusOutEvent(QFocusEvent* event) {
    WritePendingChange();
    QDateEdit::focusOutEvent(event);
}

}  // namespace koralind::collection
