/*
 * Edits an integer field in a spin box that can also stand for null, which a QSpinBox has no value
 * for. showsNull_ holds that state: while it is set, textFromValue yields an empty text whatever
 * the number is. Every way to enter a number clears the flag before the text is made, and
 * DataChange sets it anew from the field. UpdateData writes null for the flag or for an emptied
 * box.
 */
#include "collection/controls/data_aware/dx_db_spin_edit.h"

#include <QKeyEvent>
#include <QLineEdit>
#include <limits>

#include "collection/controls/common/qt_text.h"
#include "platform/class_info_builder.h"

namespace koralind::collection {

TdxDBSpinEdit::TdxDBSpinEdit(platform::TComponent* owner, QWidget* parent)
    : QSpinBox(parent), TDBControl(owner, *this) {
    ForwardInputEvents(*lineEdit());
    // Replaces QSpinBox's default range of 0 to 99, which would clamp larger or negative field
    // values.
    ApplyRange();
    // Fires only when the number changes. Null is held as 0, so under the full range going from a
    // null record to one with 0 runs no OnChange.
    connect(this, &QSpinBox::valueChanged, this, [this] {
        if (OnChange) OnChange(this);
    });
    connect(lineEdit(), &QLineEdit::textEdited, this, [this] {
        // The text is copied and the flag cleared again inside the closure, since a DataChange in
        // between would replace the one and set the other.
        const QString typed = lineEdit()->text();
        showsNull_ = false;
        UserChanged([this, typed] {
            showsNull_ = false;
            lineEdit()->setText(typed);
        });
    });
}

const platform::TClassInfo& TdxDBSpinEdit::StaticClassInfo() {
    using S = TdxDBSpinEdit;
    static const platform::TClassInfo info =
        platform::TClassInfoBuilder<S>("TdxDBSpinEdit", &TDBControl::StaticClassInfo())
            .Integer("Value", &S::Value, &S::SetValue)
            .Integer("MinValue", &S::MinValue, &S::SetMinValue)
            .Integer("MaxValue", &S::MaxValue, &S::SetMaxValue)
            .Event("OnChange", "TNotifyEvent", &S::OnChange)
            .Build();
    return info;
}

std::string TdxDBSpinEdit::Text() const {
    return ToStdString(lineEdit()->text());
}

void TdxDBSpinEdit::SetValue(std::int32_t value) {
    // On a null field the number may already be 0, so the flag is tested too; otherwise a 0 could
    // not be stored in place of null.
    if ((value == this->value() && !showsNull_) || !EnsureEditing()) return;
    showsNull_ = false;
    setValue(value);
    lineEdit()->setText(textFromValue(value));
    MarkModified();
}

void TdxDBSpinEdit::SetMinValue(std::int32_t value) {
    minValue_ = value;
    ApplyRange();
}

void TdxDBSpinEdit::SetMaxValue(std::int32_t value) {
    maxValue_ = value;
    ApplyRange();
}

void TdxDBSpinEdit::ApplyRange() {
    // Two zeros mean no limits, so the full range of int applies. A range of just 0 to 0 can't be
    // set this way.
    if (minValue_ == 0 && maxValue_ == 0) {
        setRange(std::numeric_limits<int>::min(), std::numeric_limits<int>::max());
    } else {
        setRange(minValue_, maxValue_);
    }
}

void TdxDBSpinEdit::stepBy(int steps) {
    if (isReadOnly() || !EnsureEditing()) return;
    // The number's text is put back before the step, so that it starts from value(): under the
    // full range one step up from null gives 1.
    if (showsNull_) {
        showsNull_ = false;
        lineEdit()->setText(textFromValue(value()));
    }
    QSpinBox::stepBy(steps);
    MarkModified();
}

void TdxDBSpinEdit::DataChange() {
    const platform::db::TField* field = Field();
    // Set before setValue, because the text made from the value depends on it. Without a field the
    // box is empty, as for null.
    showsNull_ = field == nullptr || field->IsNull();
    setValue(showsNull_ ? 0 : field->AsInteger());
    // Null and 0 share one number and only the text tells them apart, so it is set outright.
    lineEdit()->setText(textFromValue(value()));
}

void TdxDBSpinEdit::UpdateData() {
    if (showsNull_ || lineEdit()->text().trimmed().isEmpty()) {
        Field()->Clear();
        return;
    }
    // Turns the typed text into the number before value() is read.
    interpretText();
    Field()->SetAsInteger(value());
}

QString TdxDBSpinEdit::textFromValue(int value) const {
    return showsNull_ ? QString() : QSpinBox::textFromValue(value);
}

void TdxDBSpinEdit::ReadOnlyChange() {
    setReadOnly(!DataLink().CanModify());
}

void TdxDBSpinEdit::keyPressEvent(QKeyEvent* event) {
    // Escape drops a pending change, back to null if the field was null; with nothing pending the
    // spin box gets the key.
    if (event->key() == Qt::Key_Escape && DataLink().IsModified()) {
        ResetToField();
        event->accept();
        return;
    }
    QSpinBox::keyPressEvent(event);
}

void TdxDBSpinEdit::focusOutEvent(QFocusEvent* event) {
    // The pending change is written before the spin box handles the loss of focus.
    WritePendingChange();
    QSpinBox::focusOutEvent(event);
}

}  // namespace koralind::collection
