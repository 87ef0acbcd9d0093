/*
 * Holds what a scripter keeps between runs: its properties, the items and host variables a script
 * can reach, the event bindings and the rules for its own end. A new script text or file name only
 * marks the script as changed, so a live runner goes on until the next outermost routine call.
 * Items are stored in a list and also passed to a live runner, which lets a later compilation
 * start from the same set. The destructor, Release and the loss of the module can each end the
 * object or its run, and they consult destroying_, runDepth_ and ownsModule_ to settle who deletes
 * what.
 */
#include "script/scripter/scripter.h"

#include <algorithm>

#include "platform/class_info_builder.h"
#include "platform/text_compare.h"
#include "script/comp_wrapper.h"
#include "script/scripter/live_scripters.h"
#include "script/scripter/run_info.h"
#include "script/scripter/script_files.h"
#include "script/scripter/unit_modules.h"

namespace koralind::script {

using platform::TComponent;
using platform::Variant;

TQXScripter::TQXScripter(TComponent* owner)
    : TComponent(owner),
      events_(std::make_unique<TEventItems>(*this)),
      alive_(std::make_shared<char>()) {}

TQXScripter::~TQXScripter() {
    // Raised first because the steps below can come back through Notification or Release. With the
    // flag up, Notification stops after its base call and Release no longer deletes.
    destroying_ = true;
    RemoveLiveScripter(this);
    RemoveModuleScripter(this);
    StopScripts();
    UnlinkBindings();
    // Stop would merely note the request while the depth is above 0, and the runner would stay.
    // Zeroing the depth and calling StopNow directly frees it here.
    runDepth_ = 0;
    StopNow();
    // EventTarget hands out this token together with a callback that holds a bare pointer to the
    // scripter, so it is dropped before the event items go.
    alive_.reset();
    for (TRuntimeModuleClass* cls : runtimeClasses_) cls->SetScripter(nullptr);
    events_.reset();
    // StopScripts deletes an owned module and clears module_, but returns at once when its latch
    // was already set. A module loaded after that point is still here and is deleted now.
    if (ownsModule_ && module_ != nullptr) {
        TComponent* module = module_;
        module_ = nullptr;
        RemoveFreeNotification(module);
        delete module;
    }
}

const platform::TClassInfo& TQXScripter::StaticClassInfo() {
    static const platform::TClassInfo info =
        platform::TClassInfoBuilder<TQXScripter>("TQXScripter", &TComponent::StaticClassInfo())
            .String("Language", &TQXScripter::Language,
                    [](TQXScripter& s, std::string v) { s.SetLanguage(std::move(v)); })
            .Boolean("LinkEvents", &TQXScripter::LinkEvents, &TQXScripter::SetLinkEvents)
            .Boolean("ModalRun", &TQXScripter::ModalRun, &TQXScripter::SetModalRun)
            .Object<TComponent>("Module", "TComponent", &TQXScripter::Module,
                                &TQXScripter::SetModule)
            .String("Script", &TQXScripter::ScriptText,
                    [](TQXScripter& s, const std::string& v) { s.SetScriptText(v); })
            .String("ScriptFile", &TQXScripter::ScriptFile,
                    [](TQXScripter& s, std::string v) { s.SetScriptFile(std::move(v)); })
            .String("ScriptName", &TQXScripter::ScriptName,
                    [](TQXScripter& s, std::string v) { s.SetScriptName(std::move(v)); })
            .Boolean("UseModule", &TQXScripter::UseModule, &TQXScripter::SetUseModule)
            .Boolean("UseExceptions", &TQXScripter::UseExceptions, &TQXScripter::SetUseExceptions)
            .String("Version", [](const TQXScripter&) { return std::string("3.11"); })
            .Object<TEventItems>("Events", "TEventItems",
                                 [](const TQXScripter& s) { return s.events_.get(); })
            .Build();
    return info;
}

// ---- Properties ----------------------------------------------------------------------------

void TQXScripter::SetLinkEvents(bool link) {
    if (link == linkEvents_) return;
    linkEvents_ = link;
    if (link) {
        // Does nothing while the component is loading; Loaded then links from the stored flag.
        LinkBindings();
    } else {
        UnlinkBindings();
    }
}

// The free notification moves along with the pointer, so Notification hears when the current
// module goes and no longer about the former one. A live runner keeps the module recorded when it
// was compiled.
void TQXScripter::SetModule(TComponent* module) {
    if (module == module_) return;
    if (module_ != nullptr) RemoveFreeNotification(module_);
    module_ = module;
    ownsModule_ = false;
    if (module_ != nullptr) FreeNotification(module_);
}

void TQXScripter::SetScript(std::vector<std::string> lines) {
    script_ = std::move(lines);
    // Only a mark: CallRoutine acts on it when no call is in progress, so a script can replace its
    // own text while it runs.
    scriptChanged_ = true;
}

std::string TQXScripter::ScriptText() const {
    std::string text;
    for (std::size_t i = 0; i < script_.size(); ++i) {
        // Line feeds stand between lines and not after the last: "a" and "b" give "a\nb", while an
        // empty list and a single empty line both give an empty text.
        if (i != 0) text += '\n';
        text += script_[i];
    }
    return text;
}

void TQXScripter::SetScriptText(std::string_view text) {
    SetScript(SplitLines(text));
}

void TQXScripter::SetScriptFile(std::string file) {
    // Naming the same file again keeps the compiled script, even if the content on disk has
    // changed. The file is read in CreateRunner, not here.
    if (file == scriptFile_) return;
    scriptFile_ = std::move(file);
    scriptChanged_ = true;
}

TScriptRunner* TQXScripter::ScriptRun() const {
    return runInfo_ != nullptr ? runInfo_->Runner.get() : nullptr;
}

std::string TQXScripter::UnitName() const {
    return ExtractFileNameOnly(scriptFile_);
}

Variant TQXScripter::ScriptVar(const std::string& name) {
    Variant value;
    if (runInfo_ != nullptr) runInfo_->Runner->GetVarValue(name, value);
    return value;
}

void TQXScripter::SetScriptVar(const std::string& name, const Variant& value) {
    if (runInfo_ != nullptr) runInfo_->Runner->SetVarValue(name, value);
}

TQXScripter* TQXScripter::UsedModules(std::string_view unitName) const {
    for (const TUsedUnit& unit : usedUnits_) {
        if (unit.Scripter->UnitName() == unitName) return unit.Scripter;
    }
    return nullptr;
}

std::string TQXScripter::GetDisplayScriptName() const {
    return scriptName_.empty() ? scriptFile_ : scriptName_;
}

TComponent* TQXScripter::GetModule() const {
    if (!useModule_) return nullptr;
    TComponent* start = module_ != nullptr ? module_ : const_cast<TQXScripter*>(this);
    if (IsForm(start) || IsDataModule(start)) return start;
    // The whole owner chain is searched for a data module before a form is considered. With a
    // scripter owned by a form that is itself owned by a data module, the data module is returned
    // although the form is nearer.
    for (TComponent* owner = start->Owner(); owner != nullptr; owner = owner->Owner()) {
        if (IsDataModule(owner)) return owner;
    }
    for (TComponent* owner = start->Owner(); owner != nullptr; owner = owner->Owner()) {
        if (IsForm(owner)) return owner;
    }
    return nullptr;
}

// ---- Items ---------------------------------------------------------------------------------

void TQXScripter::AddItem(const std::string& name, bool globalMembers, IDispatchRef dispatch) {
    // The list takes a copy of the reference before the next line moves it into the runner, so
    // these two steps cannot change places.
    items_.push_back({name, dispatch, globalMembers});
    if (runInfo_ != nullptr) runInfo_->Runner->AddItem(name, globalMembers, std::move(dispatch));
}

void TQXScripter::AddObjectToScript(TComponent* component, const std::string& name,
                                    bool globalMembers) {
    AddItem(name, globalMembers, GetObjectDispatch(component, &wrappers_));
}

void TQXScripter::RemoveItem(const std::string& name) {
    // Several items may share a name; only the first one added leaves the list, and the others are
    // given to the next runner again.
    auto item = std::find_if(items_.begin(), items_.end(), [&](const TItemInfo& info) {
        return platform::SameText(info.Name, name);
    });
    if (item != items_.end()) items_.erase(item);
    if (runInfo_ != nullptr) runInfo_->Runner->RemoveItem(name);
}

bool TQXScripter::HasOwnItem(std::string_view name) const {
    return std::any_of(items_.begin(), items_.end(),
                       [&](const TItemInfo& info) { return platform::SameText(info.Name, name); });
}

// ---- Host variables ------------------------------------------------------------------------

std::int32_t TQXScripter::GetUserVarID(const std::string& name) {
    if (!OnGetUserVarID) return -1;
    // -1 stands for a name the host does not know, which is also the outcome when the handler
    // leaves id untouched.
    std::int32_t id = -1;
    OnGetUserVarID(name, id);
    if (id == -1) return -1;
    // A script reads a host variable each time it runs the line: each name and id gets one
    // place for the run, so the table does not grow with every read.
    auto [place, added] = hostVariableIndex_.try_emplace(
        {name, id}, static_cast<std::int32_t>(hostVariables_.size()));
    // The index offered above was the table size before growth, so it matches the new place: the
    // first variable gets 0, the second 1, and asking for the first again gives 0 without a new
    // entry.
    if (added) hostVariables_.emplace_back(name, id);
    return place->second;
}

void TQXScripter::GetUserVar(std::int32_t index, Variant& value) {
    value = Variant();
    // StopNow empties the table, so an index from an earlier run can be out of range; the value
    // then stays Unassigned.
    if (index < 0 || static_cast<std::size_t>(index) >= hostVariables_.size() || !OnGetUserVar) {
        return;
    }
    const auto& [name, id] = hostVariables_[static_cast<std::size_t>(index)];
    OnGetUserVar(name, id, value);
}

HRESULT TQXScripter::SetUserVar(std::int32_t index, const Variant& value) {
    if (index < 0 || static_cast<std::size_t>(index) >= hostVariables_.size() || !OnSetUserVar) {
        return DISP_E_MEMBERNOTFOUND;
    }
    const auto& [name, id] = hostVariables_[static_cast<std::size_t>(index)];
    OnSetUserVar(name, id, value);
    // The handler returns nothing, so S_OK says that it was called, not that the host accepted the
    // value.
    return S_OK;
}

const platform::TClassInfo* TQXScripter::ModuleClass() const {
    // With a live runner the module recorded at compilation answers, so a later SetModule does not
    // alter what the script sees.
    TComponent* module = runInfo_ != nullptr ? runInfo_->Module : GetModule();
    return module != nullptr ? &module->ClassInfo() : nullptr;
}

// ---- Event bindings ------------------------------------------------------------------------

TEventTarget TQXScripter::EventTarget() const {
    auto* self = const_cast<TQXScripter*>(this);
    // Going through CallRoutine lets an event compile the script when it first fires.
    // RunnerTarget, in contrast, reaches a live runner only.
    return {this,
            [self](const std::string& name, TArgs args, Variant& result) {
                self->CallRoutine(name, args, result);
            },
            alive_};
}

bool TQXScripter::CanLinkEvents() const {
    using platform::TComponentStateFlag;
    return designCount_ == 0 && !ComponentState().Contains(TComponentStateFlag::csLoading) &&
           !ComponentState().Contains(TComponentStateFlag::csDesigning);
}

void TQXScripter::LinkBindings() {
    if (ComponentState().Contains(platform::TComponentStateFlag::csLoading)) return;
    if (events_ != nullptr) events_->LinkAll();
}

void TQXScripter::UnlinkBindings() {
    // reset() in the destructor nulls events_ before it frees the items, so a call that comes back
    // meanwhile finds null and does nothing.
    if (events_ != nullptr) events_->UnlinkAll();
}

void TQXScripter::Loaded() {
    TComponent::Loaded();
    if (linkEvents_) LinkBindings();
}

void TQXScripter::BeginDesign() {
    ++designCount_;
    UnlinkBindings();
}

void TQXScripter::EndDesign() {
    // Calls nest, and a surplus EndDesign leaves the count at 0. At -1 the next BeginDesign would
    // bring it to 0, and CanLinkEvents would take that for normal running.
    if (designCount_ > 0) --designCount_;
    LinkBindings();
}

void TQXScripter::CreateEvent(TComponent* component, const std::string& eventName,
                              bool callExisting, const std::string& methodName) {
    // Component, event and routine make up the identity of a binding. callExisting is not
    // compared, so a repeated call with another value keeps the first binding as it is.
    for (std::size_t i = 0; i < events_->Count(); ++i) {
        TEventItem* item = events_->Items(i);
        if (item->Component() == component && platform::SameText(item->Event(), eventName) &&
            platform::SameText(item->ScriptMethod(), methodName)) {
            return;
        }
    }
    TEventItem& item = events_->Add();
    item.SetCallExisting(callExisting);
    item.SetComponent(component);
    item.SetEvent(eventName);
    item.SetScriptMethod(methodName);
}

void TQXScripter::RenameEvent(const std::string& oldName, const std::string& newName) {
    // Counting down matters because Delete shifts the items behind i, and those have been handled
    // already.
    for (std::size_t i = events_->Count(); i-- > 0;) {
        TEventItem* item = events_->Items(i);
        if (!platform::SameText(item->ScriptMethod(), oldName)) continue;
        if (newName.empty()) {
            events_->Delete(i);
        } else {
            item->SetScriptMethod(newName);
        }
    }
}

void TQXScripter::EventDeleted() {
    for (std::size_t i = events_->Count(); i-- > 0;) {
        TEventItem* item = events_->Items(i);
        if (item->Component() == nullptr) continue;
        const platform::TPropInfo* property =
            item->Component()->ClassInfo().FindProperty(item->Event());
        if (property == nullptr || property->Kind != platform::TTypeKind::tkMethod) continue;
        const TEventInfo* event = FindEventType(property->TypeName);
        std::any handler = property->GetHandler(*item->Component());
        // A binding goes only when its event type is known, can be asked and reports no handler.
        // Items without a component or with an unknown event are kept.
        if (event != nullptr && event->IsAssigned && !event->IsAssigned(handler)) {
            events_->Delete(i);
        }
    }
}

// ---- Lifetime ------------------------------------------------------------------------------

void TQXScripter::Release() {
    // The count starts at 1 for the creator, so after one AddRef it takes two calls to free the
    // scripter. One that has an owner is left for that owner to delete. Callers must not touch the
    // object afterwards.
    if (--refCount_ == 0 && !destroying_ && Owner() == nullptr) delete this;
}

void TQXScripter::Notification(TComponent* component, platform::TOperation operation) {
    TComponent::Notification(component, operation);
    if (operation != platform::TOperation::opRemove || destroying_) return;
    auto unit = std::find_if(usedUnits_.begin(), usedUnits_.end(),
                             [&](const TUsedUnit& u) { return u.Scripter == component; });
    if (unit != usedUnits_.end()) {
        // The entry leaves the list before its items are removed, so UsedModules no longer finds a
        // unit that is being destroyed.
        TUsedUnit gone = std::move(*unit);
        usedUnits_.erase(unit);
        RemoveUnitItems(gone);
        return;
    }
    // A module that is also the owner is passed over, since an owner deletes its components, and
    // this scripter with them, as it goes.
    if (component == module_ && component != Owner()) {
        ModuleRemoved();
        // ModuleRemoved may have deleted this object, so no member may be touched after it.
        return;
    }
    std::erase(loadedModules_, component);
}

void TQXScripter::ModuleRemoved() {
    bool ownerDying = Owner() != nullptr && Owner()->ComponentState().Contains(
                                                platform::TComponentStateFlag::csDestroying);
    module_ = nullptr;
    // The module is past its own destructor: nothing may reach its events any more.
    if (runInfo_ != nullptr) runInfo_->ForgetModule();
    // A dying owner is about to delete the scripter, and the destructor then does the stopping.
    if (ownerDying) return;
    ownsModule_ = false;
    // A root scripter without owner (made by a run routine) goes with its module; one that runs
    // or that an owner holds only stops.
    if (project_ == this && runDepth_ == 0 && Owner() == nullptr) {
        delete this;
    } else if (project_ != nullptr && project_ != this) {
        // Users of a unit scripter are counted, so one reference is dropped instead of deleting it
        // under the others.
        Release();
    } else {
        StopScripts();
        UnlinkBindings();
        // Stop and not StopNow, because the module can vanish in the middle of a routine; the
        // runner then lasts until the outermost call returns.
        Stop();
    }
}

}  // namespace koralind::script
