/*
 * Makes the controls known to the script registry: the tab bindings, then the input event types,
 * then the control classes. Callers use one entry point, which does the work a single time for the
 * process however often it is called.
 */
#include "collection/controls/script_bindings/control_bindings.h"

#include <mutex>

#include "collection/controls/common/control.h"
#include "collection/controls/common/control_events.h"
#include "collection/controls/common/image_list.h"
#include "collection/controls/data_aware/db_money_edit.h"
#include "collection/controls/data_aware/db_navigator.h"
#include "collection/controls/data_aware/db_radio_group.h"
#include "collection/controls/data_aware/dx_db_check_edit.h"
#include "collection/controls/data_aware/dx_db_date_edit.h"
#include "collection/controls/data_aware/dx_db_memo.h"
#include "collection/controls/data_aware/dx_db_spin_edit.h"
#include "collection/controls/data_aware/qx_db_edit.h"
#include "collection/controls/lists/db_check_listbox.h"
#include "collection/controls/lists/db_five_column_list.h"
#include "collection/controls/lists/db_link_edit.h"
#include "collection/controls/picture/db_image_aspect.h"
#include "script/registry.h"

namespace koralind::collection {
namespace {

// Each event type is registered under a text equal to its C++ name; the two are separate, so
// renaming the type does not change the registered name.
void RegisterInputEventTypes() {
    script::RegisterEventType<TKeyEvent>("TKeyEvent");
    script::RegisterEventType<TKeyPressEvent>("TKeyPressEvent");
    script::RegisterEventType<TMouseEvent>("TMouseEvent");
    script::RegisterEventType<TMouseMoveEvent>("TMouseMoveEvent");
    script::RegisterEventType<TNavClickEvent>("TNavClickEvent");
}

// The registry receives the address of each class's static description, so no control is created
// here. A new control class has to be added to this list to be registered with the others.
void RegisterFieldControlClasses() {
    script::RegisterClassList({
        &TControl::StaticClassInfo(),
        &TDBControl::StaticClassInfo(),
        &TImageList::StaticClassInfo(),
        &TEditButton::StaticClassInfo(),
        &TQXDBEdit::StaticClassInfo(),
        &TDBMoneyEdit::StaticClassInfo(),
        &TdxDBMemo::StaticClassInfo(),
        &TdxDBCheckEdit::StaticClassInfo(),
        &TDBRadioGroup::StaticClassInfo(),
        &TdxDBSpinEdit::StaticClassInfo(),
        &TdxDBDateEdit::StaticClassInfo(),
        &TDBNavigator::StaticClassInfo(),
        &TDBImageAspect::StaticClassInfo(),
        &TdbFiveColumnList::StaticClassInfo(),
        &TdbCheckListbox::StaticClassInfo(),
        &TDBLinkEdit::StaticClassInfo(),
    });
}

}  // namespace

void RegisterControlScriptBindings() {
    static std::once_flag once;
    // Concurrent callers wait here until the first has finished, so on return the bindings are
    // complete. If a step throws, the flag stays unset and the next call starts again from the
    // first step.
    std::call_once(once, [] {
        RegisterGSTabsBindings();
        RegisterInputEventTypes();
        RegisterFieldControlClasses();
    });
}

}  // namespace koralind::collection
