/*
 * Gives script runners their common part: a table of named items, the last error, and access to
 * routines and variables through the script's dispatch object. Calls and variable access first
 * turn a name into an id with GetIDByName, then invoke that id on what GetScriptDispatch returns.
 * The base has no dispatch, so these reach no script until a derived class overrides
 * GetScriptDispatch. Engine hooks such as StopScript and DoInterrupt are empty here for derived
 * classes to fill.
 */
#include "script/script_runner.h"

#include <algorithm>
#include <stdexcept>
#include <utility>

#include "platform/class_info_builder.h"
#include "platform/text_compare.h"
#include "script/script_error.h"

namespace koralind::script {

using platform::Variant;

TScriptRunner::TScriptRunner(TQXScripter* scripter, std::string scriptName)
    : scripter_(scripter), scriptName_(std::move(scriptName)) {}

TScriptRunner::~TScriptRunner() = default;

const platform::TClassInfo& TScriptRunner::StaticClassInfo() {
    // Built on the first call and kept for the program's life, so its address can identify the
    // class.
    static const platform::TClassInfo info =
        platform::TClassInfoBuilder<TScriptRunner>("TScriptRunner",
                                                   &platform::TObject::StaticClassInfo())
            .String("ScriptName", &TScriptRunner::ScriptName,
                    [](TScriptRunner& r, std::string name) { r.SetScriptName(std::move(name)); })
            .Boolean("Silent", &TScriptRunner::Silent, &TScriptRunner::SetSilent)
            .Boolean("StrictSyntaxCheck", &TScriptRunner::StrictSyntaxCheck)
            .Object<platform::TComponent>("DefaultObject", "TComponent",
                                          &TScriptRunner::DefaultObject,
                                          &TScriptRunner::SetDefaultObject)
            .Build();
    return info;
}

IDispatchRef TScriptRunner::GetScriptDispatch() {
    return nullptr;
}

void TScriptRunner::StopScript() {}

std::string TScriptRunner::GetModuleAlias() {
    return {};
}

void TScriptRunner::DoRemoveItem(const std::string& name) {
    auto item = items_.find(name);
    // Only the reference is dropped; the name stays as a key with a null dispatch until RemoveItem
    // erases it.
    if (item != items_.end()) item->second.reset();
}

void TScriptRunner::FreeRunner() {}

void TScriptRunner::DoInterrupt() {}

void TScriptRunner::InterruptScriptThread() {}

void TScriptRunner::StopAfterError() {}

void TScriptRunner::CallRoutine(const std::string& name, std::span<Variant> args, Variant& result) {
    // Cleared before any early return, so a missing routine cannot leave the caller's old value
    // behind.
    result.Clear();
    DispId id = GetIDByName(name);
    if (id == DISPID_UNKNOWN) return;
    IDispatchRef dispatch = GetScriptDispatch();
    if (!dispatch) return;
    // Counts the call for RunningCount until the scope ends, also when Invoke throws.
    RunningGuard running(*this);
    ExcepInfo ignored;
    dispatch->Invoke(id, DISPATCH_METHOD, args, &result, &ignored);
}

void TScriptRunner::AddItem(const std::string& name, bool globalMembers, IDispatchRef dispatch) {
    if (!dispatch) return;
    if (globalMembers) globalNames_.push_back(name);
    items_.emplace(name, std::move(dispatch));
}

void TScriptRunner::SaveToStream(platform::TStream&) {
    throw EScriptError("Not implemented");
}

void TScriptRunner::LoadFromStream(platform::TStream&) {
    throw EScriptError("Not implemented");
}

void TScriptRunner::EvaluateExpression(const std::string&, Variant& result) {
    result = Variant(std::int32_t{1});
}

DispId TScriptRunner::GetIDByName(const std::string& name) {
    IDispatchRef dispatch = GetScriptDispatch();
    if (!dispatch) return DISPID_UNKNOWN;
    std::string names[] = {name};
    DispId ids[] = {DISPID_UNKNOWN};
    if (Failed(dispatch->GetIDsOfNames(names, ids))) return DISPID_UNKNOWN;
    return ids[0];
}

void TScriptRunner::RemoveItem(const std::string& name) {
    // DoRemoveItem is virtual and looks the name up in items_, so it must come before the erase.
    DoRemoveItem(name);
    items_.erase(name);
    std::erase_if(globalNames_,
                  [&](const std::string& global) { return platform::SameText(global, name); });
}

void TScriptRunner::SetVarValue(const std::string& name, const Variant& value) {
    DispId id = GetIDByName(name);
    if (id == DISPID_UNKNOWN) return;
    IDispatchRef dispatch = GetScriptDispatch();
    Variant args[] = {value};
    std::uint16_t flags = platform::VarType(value) == platform::varDispatch
                              ? DISPATCH_PROPERTYPUTREF
                              : DISPATCH_PROPERTYPUT;
    dispatch->Invoke(id, flags, args, nullptr, nullptr);
}

void TScriptRunner::GetVarValue(const std::string& name, Variant& value) {
    DispId id = GetIDByName(name);
    if (id == DISPID_UNKNOWN) return;
    // A known id implies that GetIDByName was just given a non-null dispatch, so it is used here
    // without a test.
    GetScriptDispatch()->Invoke(id, DISPATCH_PROPERTYGET, {}, &value, nullptr);
}

void TScriptRunner::Run(Variant& result) {
    CallRoutine(std::string(), {}, result);
}

void TScriptRunner::HandleError(platform::TObject*, const ExcepInfo& info, std::int32_t charNo,
                                std::int32_t lineNo, bool& handled) {
    // Stored before the handler runs, so the handler can already read the new error through the
    // runner's accessors.
    lastErrorLine_ = lineNo;
    lastErrorChar_ = charNo;
    lastErrorText_ = info.bstrDescription;
    // Without a handler, handled keeps the value the caller preset.
    if (errorHandler_) errorHandler_(this, info, charNo, lineNo, handled);
}

IDispatchRef TScriptRunner::FindItem(std::string_view name) const {
    auto item = items_.find(name);
    return item != items_.end() ? item->second : nullptr;
}

void TScriptRunner::ClearItems() {
    // Unlike RemoveItem, this does not pass the names to DoRemoveItem, so an override's work for
    // each item does not run.
    items_.clear();
    globalNames_.clear();
}

TScriptRunner::RunningGuard::RunningGuard(TScriptRunner& runner) : runner_(runner) {
    runner_.running_.fetch_add(1);
}

TScriptRunner::RunningGuard::~RunningGuard() {
    runner_.running_.fetch_sub(1);
}

}  // namespace koralind::script
