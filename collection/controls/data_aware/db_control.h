#pragma once

#include <functional>
#include <string>

#include "collection/controls/common/control.h"
#include "platform/db/data_source.h"
#include "platform/db/field.h"
#include "platform/db/field_data_link.h"

namespace koralind::collection {

// A control that shows and edits one field of the current record through a field data link. The
// link calls DataChange when the record or the field's value changes (the control shows the
// value), UpdateData when the record is written after the control marked its change (the control
// writes its value into the field), EditingChange and ActiveChange when the dataset's state moves.
//
// A change by the user asks the link to edit first (EnsureEditing: the data source puts a browsing
// dataset into dsEdit, which shows the record again) and is then marked (MarkModified). A change
// the control only hears of afterwards goes through UserChanged, which puts it back after the
// dataset went into dsEdit; when editing is refused the control shows the field's value again.
// Leaving the control writes its pending change into the record buffer (not the table); a failure
// there goes to the application's error handler and the focus returns.
class TDBControl : public TControl {
public:
    TDBControl(platform::TComponent* owner, QWidget& widget);
    ~TDBControl() override;

    static const platform::TClassInfo& StaticClassInfo();
    const platform::TClassInfo& ClassInfo() const override { return StaticClassInfo(); }

    platform::db::TDataSource* DataSource() const { return link_.DataSource(); }
    void SetDataSource(platform::db::TDataSource* source) { link_.SetDataSource(source); }
    const std::string& DataField() const { return link_.FieldName(); }
    void SetDataField(const std::string& name) { link_.SetFieldName(name); }
    bool ReadOnly() const { return link_.ReadOnly(); }
    void SetReadOnly(bool readOnly);
    platform::db::TField* Field() const { return link_.Field(); }
    platform::db::TFieldDataLink& DataLink() { return link_; }
    const platform::db::TFieldDataLink& DataLink() const { return link_; }
    // The name the user knows the field by, for messages: the field's display name.
    virtual std::string FieldTitle() const;

protected:
    virtual void DataChange() {}
    virtual void UpdateData() {}
    virtual void EditingChange() {}
    // The read-only state of the link or the field may have changed.
    virtual void ReadOnlyChange() {}

    // Whether the link edits (asking the data source to edit when it does not yet).
    bool EnsureEditing() { return link_.Editing() || link_.Edit(); }
    void MarkModified() { link_.Modified(); }
    // The user changed the value already: true when the link edits now and the change, put back
    // by reapply, is marked; otherwise the field's value is shown again. Nothing while loading.
    bool UserChanged(const std::function<void()>& reapply);
    // Escape: the field's value again, the change dropped.
    void ResetToField() { link_.Reset(); }
    // Writes the pending change into the record (on leaving the control).
    void WritePendingChange();
    // The control shows data now (not while DataChange runs).
    bool Loading() const { return loading_; }
    // Refuses what the user typed: raises EConvertError naming the field, so that the record is
    // not written and the text stays in the box for the user to correct.
    [[noreturn]] void RefuseInput(const std::string& reason) const;

private:
    platform::db::TFieldDataLink link_;
    bool loading_ = false;
};

}  // namespace koralind::collection
