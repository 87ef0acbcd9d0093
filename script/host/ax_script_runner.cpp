/*
 * Runs a script through an engine held by scriptRun_: the constructor makes the holder and hands
 * the class id to SetCatID, which starts the engine and routes its errors to HandleError. Named
 * items then go to the engine's site, ParseScript loads the text and connects the engine, and
 * calls go through its dispatch. The engine can be closed between calls, so methods ask the holder
 * for the engine or site anew and check for null.
 */
#include "script/host/ax_script_runner.h"

#include <utility>

#include "script/runner_classes.h"

namespace koralind::script {

// The base is initialized before the member, so TScriptRunner reads scriptName before it is moved
// into the holder.
TAxScriptRunner::TAxScriptRunner(TQXScripter* scripter, std::string scriptName,
                                 std::string_view classId)
    : TScriptRunner(scripter, scriptName),
      scriptRun_(std::make_unique<TScriptRun>(std::move(scriptName), this)) {
    SetCatID(std::string(classId));
}

TAxScriptRunner::~TAxScriptRunner() = default;

const platform::TClassInfo& TAxScriptRunner::StaticClassInfo() {
    static const platform::TClassInfo info("TAxScriptRunner", &TScriptRunner::StaticClassInfo(),
                                           {});
    return info;
}

void TAxScriptRunner::SetCatID(const std::string& classId) {
    // An equal id leaves the engine as it is. The comparison is exact, so the same id in another
    // letter case restarts it.
    if (classId == scriptRun_->ClassId()) return;
    if (!scriptRun_->ClassId().empty()) scriptRun_->StopEngine();
    scriptRun_->SetClassId(classId);
    if (!scriptRun_->InitEngine()) return;
    // The handler belongs to the site of this engine, so it is set after InitEngine succeeds and
    // again for a new class.
    scriptRun_->Site()->SetErrorHandler(
        [this](platform::TObject* sender, const ExcepInfo& info, std::int32_t charNo,
               std::int32_t lineNo,
               bool& handled) { HandleError(sender, info, charNo, lineNo, handled); });
}

IDispatchRef TAxScriptRunner::GetScriptDispatch() {
    IActiveScript* engine = scriptRun_->Engine();
    return engine != nullptr ? engine->GetScriptDispatch({}) : nullptr;
}

void TAxScriptRunner::StopScript() {
    scriptRun_->StopEngine();
}

void TAxScriptRunner::DoRemoveItem(const std::string&) {}

void TAxScriptRunner::FreeRunner() {
    scriptRun_->StopEngine();
}

void TAxScriptRunner::DoInterrupt() {
    scriptRun_->StopEngine();
}

void TAxScriptRunner::InterruptScriptThread() {
    if (IActiveScript* engine = scriptRun_->Engine()) engine->InterruptScriptThread();
}

void TAxScriptRunner::StopAfterError() {
    if (TActiveScriptSite* site = scriptRun_->Site()) site->SetStopFlag(true);
}

void TAxScriptRunner::CallRoutine(const std::string& name, std::span<platform::Variant> args,
                                  platform::Variant& result) {
    TActiveScriptSite* site = scriptRun_->Site();
    // In a nested call RunningCount() is above zero and the flag stays, so a stop requested by
    // StopAfterError still holds.
    if (RunningCount() == 0 && site != nullptr) site->SetStopFlag(false);
    TScriptRunner::CallRoutine(name, args, result);
}

bool TAxScriptRunner::ParseScript(const std::string& text) {
    IActiveScript* engine = scriptRun_->Engine();
    if (engine == nullptr) return false;
    // Empty text skips the parse but still connects the engine below.
    if (!text.empty() && scriptRun_->ParseScript(text) != S_OK) return false;
    // The engine may have been closed by the parse (a host that stops on an error).
    engine = scriptRun_->Engine();
    return engine != nullptr && engine->SetScriptState(ScriptState::Connected) == S_OK;
}

void TAxScriptRunner::AddItem(const std::string& name, bool globalMembers, IDispatchRef dispatch) {
    if (!dispatch) return;
    TScriptRunner::AddItem(name, globalMembers, dispatch);
    if (TActiveScriptSite* site = scriptRun_->Site()) {
        // The site comes last because the move empties dispatch; the base call above needs it
        // intact.
        site->AddItem(name, globalMembers, std::move(dispatch));
    }
}

void TAxScriptRunner::GetVarList(std::vector<std::string>& list) {
    // Clearing first gives an empty list, not stale names, when there is no engine.
    list.clear();
    if (IActiveScript* engine = scriptRun_->Engine()) engine->GetScriptVariables(list);
}

void RegisterAxScriptRunners() {
    RegisterRunner<TVbScriptRunner>("vbs", "VBScript");
    RegisterRunner<TVbScriptEncodeRunner>("vbe", "VBScriptEncode");
    RegisterRunner<TJavaScriptRunner>("js", "JavaScript");
    RegisterRunner<TJavaScriptEncodeRunner>("jse", "JavaScriptEncode");
    RegisterRunner<TPythonScriptRunner>("py", "PythonScript");
    RegisterRunner<TPerlScriptRunner>("pl", "PerlScript");
    RegisterRunner<TEnableScriptRunner>("bas", "EnableScript");
}

}  // namespace koralind::script
