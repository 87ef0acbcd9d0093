/*
 * Ties a check box to a field that holds either a Boolean or one of two texts. DataChange turns
 * the field into a check mark and UpdateData turns the mark back into a value, both choosing by
 * the field's data type. The user's click and SetChecked ask for editing before the box changes
 * and mark the change afterwards, so a refusal leaves the box as it was.
 */
#include "collection/controls/data_aware/dx_db_check_edit.h"

#include <QKeyEvent>

#include "collection/controls/common/qt_text.h"
#include "platform/class_info_builder.h"
#include "platform/text_compare.h"

namespace koralind::collection {

TdxDBCheckEdit::TdxDBCheckEdit(platform::TComponent* owner, QWidget* parent)
    : QCheckBox(parent), TDBControl(owner, *this) {
    // toggled fires at every change of the mark, also one made by setChecked in DataChange, so
    // OnChange runs too when another record shows a different state.
    connect(this, &QCheckBox::toggled, this, [this] {
        if (OnChange) OnChange(this);
    });
}

const platform::TClassInfo& TdxDBCheckEdit::StaticClassInfo() {
    using C = TdxDBCheckEdit;
    static const platform::TClassInfo info =
        platform::TClassInfoBuilder<C>("TdxDBCheckEdit", &TDBControl::StaticClassInfo())
            .String("Caption", &C::Text, &C::SetText)
            .Boolean("Checked", &C::Checked, &C::SetChecked)
            .String("ValueChecked", &C::ValueChecked, &C::SetValueChecked)
            .String("ValueUnchecked", &C::ValueUnchecked, &C::SetValueUnchecked)
            .Event("OnChange", "TNotifyEvent", &C::OnChange)
            .Build();
    return info;
}

std::string TdxDBCheckEdit::Text() const {
    return ToStdString(QCheckBox::text());
}

void TdxDBCheckEdit::TextChanged() {
    setText(ToQString(StoredText()));
}

void TdxDBCheckEdit::SetChecked(bool checked) {
    // Setting the state the box already has does not start an edit.
    if (checked == isChecked()) return;
    if (!EnsureEditing()) return;
    setChecked(checked);
    MarkModified();
}

void TdxDBCheckEdit::nextCheckState() {
    // Qt calls this to move the box on after a click or the space bar. Returning before the base
    // call keeps the old mark.
    if (!DataLink().CanModify() || !EnsureEditing()) return;
    QCheckBox::nextCheckState();
    MarkModified();
}

void TdxDBCheckEdit::DataChange() {
    const platform::db::TField* field = Field();
    bool checked = false;
    // A text that matches neither value also shows unchecked. With the default values "true" is
    // checked, while "Y" is not.
    if (field != nullptr && !field->IsNull()) {
        checked = field->DataType() == platform::db::ftBoolean
                      ? field->AsBoolean()
                      : platform::SameText(field->AsString(), valueChecked_);
    }
    setChecked(checked);
}

void TdxDBCheckEdit::UpdateData() {
    platform::db::TField* field = Field();
    if (field->DataType() == platform::db::ftBoolean) {
        field->SetAsBoolean(isChecked());
    } else {
        // Only the two set texts are written, so a field that matched as "true" is stored as
        // "True" under the defaults.
        field->SetAsString(isChecked() ? valueChecked_ : valueUnchecked_);
    }
}

void TdxDBCheckEdit::keyPressEvent(QKeyEvent* event) {
    if (event->key() == Qt::Key_Escape && DataLink().IsModified()) {
        ResetToField();
        event->accept();
        return;
    }
    QCheckBox::keyPressEvent(event);
}

void TdxDBCheckEdit::focusOutEvent(QFocusEvent* event) {
    WritePendingChange();
    QCheckBox::focusOutEvent(event);
}

}  // namespace koralind::collection
