#include "platform/db/field_data_link.h"

#include "platform/db/data_source.h"
#include "platform/db/dataset.h"
#include "platform/db/field.h"

namespace koralind::platform::db {

const TClassInfo& TFieldDataLink::StaticClassInfo() {
    static const TClassInfo info("TFieldDataLink", &TDataLink::StaticClassInfo(), {});
    return info;
}

void TFieldDataLink::SetFieldName(const std::string& name) {
    if (name == fieldName_) return;
    fieldName_ = name;
    UpdateField();
}

bool TFieldDataLink::CanModify() const {
    return !ReadOnly() && (field_ == nullptr || field_->CanModify());
}

bool TFieldDataLink::Edit() {
    if (CanModify()) TDataLink::Edit();
    return editing_;
}

void TFieldDataLink::ActiveChanged() {
    UpdateField();
    if (OnActiveChange) OnActiveChange(this);
}

void TFieldDataLink::EditingChanged() {
    SetFieldEditing(TDataLink::Editing() && CanModify());
}

void TFieldDataLink::FocusControl(TField* field) {
    if (field != nullptr && field == field_ && OnFocusControl) OnFocusControl(this);
}

void TFieldDataLink::LayoutChanged() {
    UpdateField();
}

void TFieldDataLink::RecordChanged(TField* field) {
    if (field != nullptr && field != field_) return;
    if (OnDataChange) OnDataChange(this);
    modified_ = false;
}

void TFieldDataLink::UpdateData() {
    if (!modified_) return;
    if (field_ != nullptr && OnUpdateData) OnUpdateData(this);
    modified_ = false;
}

void TFieldDataLink::UpdateField() {
    SetField(nullptr);
    if (Active() && !fieldName_.empty()) SetField(&DataSet()->FieldByName(fieldName_));
}

// A field bound while its data set keeps its controls quiet is shown when they are told of the
// record again (every link hears of it then): a control bound then read a record it would only
// read again, often the wrong one (an edit page built while a collection's table is positioned).
void TFieldDataLink::SetField(TField* field) {
    if (field == field_) return;
    field_ = field;
    EditingChanged();
    const TDataSet* dataSet = DataSet();
    if (field != nullptr && dataSet != nullptr && dataSet->LinksHearOfRecordWhenEnabled()) return;
    RecordChanged(nullptr);
}

void TFieldDataLink::SetFieldEditing(bool editing) {
    if (editing == editing_) return;
    editing_ = editing;
    modified_ = false;
    if (OnEditingChange) OnEditingChange(this);
}

}  // namespace koralind::platform::db
