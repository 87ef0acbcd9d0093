/*
 * Ties a control to one field through a field data link: the constructor hangs the virtual methods
 * on the link's events and the destructor takes them off. The loading_ flag is set while
 * DataChange fills the widget, so that UserChanged can tell those changes from the user's.
 */
#include "collection/controls/data_aware/db_control.h"

#include <exception>

#include "platform/class_info_builder.h"
#include "platform/convert_error.h"
#include "platform/exception_handler.h"

namespace koralind::collection {

TDBControl::TDBControl(platform::TComponent* owner, QWidget& widget) : TControl(owner, widget) {
    link_.SetControl(this);
    link_.OnDataChange = [this](platform::TObject*) {
        loading_ = true;
        try {
            DataChange();
        } catch (...) {
            // The flag must fall on this way out too; left set, it would make UserChanged ignore
            // later edits.
            loading_ = false;
            throw;
        }
        loading_ = false;
    };
    link_.OnUpdateData = [this](platform::TObject*) { UpdateData(); };
    link_.OnEditingChange = [this](platform::TObject*) { EditingChange(); };
    link_.OnActiveChange = [this](platform::TObject*) { ReadOnlyChange(); };
    link_.OnFocusControl = [this](platform::TObject*) { Widget().setFocus(); };
}

TDBControl::~TDBControl() {
    // The derived part is already destroyed here, so the handlers go first and nothing fired by
    // dropping the data source can call into the control.
    link_.OnDataChange = nullptr;
    link_.OnUpdateData = nullptr;
    link_.OnEditingChange = nullptr;
    link_.OnActiveChange = nullptr;
    link_.OnFocusControl = nullptr;
    link_.SetDataSource(nullptr);
}

const platform::TClassInfo& TDBControl::StaticClassInfo() {
    using C = TDBControl;
    static const platform::TClassInfo info =
        platform::TClassInfoBuilder<C>("TDBControl", &TControl::StaticClassInfo())
            .Object<platform::db::TDataSource>("DataSource", "TDataSource", &C::DataSource,
                                               &C::SetDataSource)
            .String("DataField", &C::DataField, &C::SetDataField)
            .Boolean("ReadOnly", &C::ReadOnly, &C::SetReadOnly)
            .Build();
    return info;
}

void TDBControl::SetReadOnly(bool readOnly) {
    link_.SetReadOnly(readOnly);
    ReadOnlyChange();
}

bool TDBControl::UserChanged(const std::function<void()>& reapply) {
    if (loading_) return false;
    if (!link_.Editing()) {
        if (!link_.Edit()) {
            link_.Reset();
            return false;
        }
        // With "12" typed over "10", starting the edit shows "10" again, so reapply must restore
        // "12" before the change is marked.
        reapply();
    }
    link_.Modified();
    return true;
}

void TDBControl::WritePendingChange() {
    try {
        link_.UpdateRecord();
    } catch (...) {
        // The exception ends here, so the caller goes on as if the write had succeeded.
        platform::ApplicationHandleException(std::current_exception());
        Widget().setFocus();
    }
}

std::string TDBControl::FieldTitle() const {
    const platform::db::TField* field = Field();
    // Without a bound field, messages use the configured field name.
    return field != nullptr ? field->DisplayName() : DataField();
}

void TDBControl::RefuseInput(const std::string& reason) const {
    throw platform::EConvertError(FieldTitle() + ": " + reason);
}

}  // namespace koralind::collection
