/*
 * Answers an engine's requests for named items from a map of dispatch objects and turns its error
 * reports into a continue or stop answer. The engine must be set before items are added, because
 * AddItem fails without one. Entry into script code is passed on to the runner's scripter when
 * both exist.
 */
#include "script/host/active_script_site.h"

#include <utility>

#include "platform/class_info_builder.h"
#include "platform/text_compare.h"
#include "script/comp_wrapper.h"
#include "script/host/ax_script_runner.h"
#include "script/object_bridge.h"
#include "script/scripter/scripter.h"

namespace koralind::script {

TActiveScriptSite::TActiveScriptSite(std::string name, TAxScriptRunner* runner)
    : name_(std::move(name)), runner_(runner) {}

const platform::TClassInfo& TActiveScriptSite::StaticClassInfo() {
    static const platform::TClassInfo info =
        platform::TClassInfoBuilder<TActiveScriptSite>("TActiveScriptSite",
                                                       &platform::TObject::StaticClassInfo())
            .Build();
    return info;
}

bool TActiveScriptSite::AddItem(const std::string& name, bool globalMembers,
                                IDispatchRef dispatch) {
    if (engine_ == nullptr || !dispatch) return false;
    // Stored before AddNamedItem because the engine asks GetItemInfo for the object during that
    // call. For a name already present, emplace changes nothing and added is false.
    bool added = items_.emplace(name, std::move(dispatch)).second;
    std::uint32_t flags = SCRIPTITEM_ISVISIBLE | (globalMembers ? SCRIPTITEM_GLOBALMEMBERS : 0);
    if (engine_->AddNamedItem(name, flags) == S_OK) return true;
    // Only an entry this call inserted is removed, so a refused repeat of a name leaves the
    // earlier item.
    if (added) items_.erase(name);
    return false;
}

HRESULT TActiveScriptSite::GetItemInfo(std::string_view name, std::uint32_t mask,
                                       IDispatchRef& item) {
    item.reset();
    if (name.empty()) return E_NOTIMPL;
    if (mask != SCRIPTINFO_IUNKNOWN) return S_OK;
    auto found = items_.find(name);
    if (found != items_.end()) {
        item = found->second;
    } else if (platform::SameText(name, name_)) {
        item = MakeWrapper({});
    }
    return S_OK;
}

std::string TActiveScriptSite::GetDocVersionString() {
    return "12345";
}

void TActiveScriptSite::OnEnterScript() {
    if (runner_ == nullptr) return;
    if (TQXScripter* scripter = runner_->Scripter()) scripter->LoadUsedUnits();
}

HRESULT TActiveScriptSite::OnScriptError(const ActiveScriptError& error) {
    if (stopFlag_) return E_FAIL;
    // Starts false, so a missing handler, or one that leaves it alone, ends the current call with
    // E_FAIL.
    bool handled = false;
    if (errorHandler_) errorHandler_(this, error.Info, error.Character, error.Line, handled);
    return handled ? S_OK : E_FAIL;
}

}  // namespace koralind::script
