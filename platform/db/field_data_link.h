#pragma once

#include <string>

#include "platform/component.h"
#include "platform/db/data_link.h"

namespace koralind::platform::db {

// The link of a control that shows one field of the active record. It finds the field by name
// whenever the dataset opens or changes its layout, tells the control when the field's value
// changes (OnDataChange) and when editing starts or stops (OnEditingChange), and asks it for
// its value (OnUpdateData) when the record is written and the control marked it Modified.
class TFieldDataLink : public TDataLink {
public:
    TFieldDataLink() = default;

    static const TClassInfo& StaticClassInfo();
    const TClassInfo& ClassInfo() const override { return StaticClassInfo(); }

    TField* Field() const { return field_; }
    const std::string& FieldName() const { return fieldName_; }
    // Raises "Field '%s' not found" when the open dataset has no such field.
    void SetFieldName(const std::string& name);
    TComponent* Control() const { return control_; }
    void SetControl(TComponent* control) { control_ = control; }
    // The field may be written: the link is not read-only and the field allows it.
    bool CanModify() const;
    // Editing through this link, and the field may be written.
    bool Editing() const { return editing_; }
    // Starts editing when possible (the data source's AutoEdit); whether the link edits now.
    bool Edit();
    // The control changed the value; it is written at the next UpdateRecord.
    void Modified() { modified_ = true; }
    bool IsModified() const { return modified_; }
    // Discards the control's change: the control shows the field's value again.
    void Reset() { RecordChanged(nullptr); }

    TNotifyEvent OnDataChange;
    TNotifyEvent OnEditingChange;
    TNotifyEvent OnUpdateData;
    TNotifyEvent OnActiveChange;
    // The field was asked to take the input focus (TField::FocusControl).
    TNotifyEvent OnFocusControl;

protected:
    void ActiveChanged() override;
    void EditingChanged() override;
    void FocusControl(TField* field) override;
    void LayoutChanged() override;
    void RecordChanged(TField* field) override;
    void UpdateData() override;

private:
    void UpdateField();
    void SetField(TField* field);
    void SetFieldEditing(bool editing);

    TField* field_ = nullptr;
    std::string fieldName_;
    TComponent* control_ = nullptr;
    bool editing_ = false;
    bool modified_ = false;
};

}  // namespace koralind::platform::db
