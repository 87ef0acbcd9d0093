#pragma once

#include <map>
#include <string>
#include <string_view>

#include "platform/object.h"
#include "script/host/active_script.h"
#include "script/script_runner.h"

namespace koralind::script {

class TAxScriptRunner;

// The host's side of one engine: keeps the named items the engine asks for and hands the engine's
// errors to the runner's error recording. Owned by its TScriptRun, which closes the engine before
// it frees the site.
class TActiveScriptSite : public platform::TObject, public IActiveScriptSite {
public:
    TActiveScriptSite(std::string name, TAxScriptRunner* runner);
    TActiveScriptSite(const TActiveScriptSite&) = delete;
    TActiveScriptSite& operator=(const TActiveScriptSite&) = delete;

    static const platform::TClassInfo& StaticClassInfo();
    const platform::TClassInfo& ClassInfo() const override { return StaticClassInfo(); }

    // Keeps the item (a name already present, without regard to case, keeps its first object)
    // and gives the name to the engine with flags 2, or 10 with global members. When the engine
    // refuses, the name is taken out again. False then, or without an engine or dispatch.
    bool AddItem(const std::string& name, bool globalMembers, IDispatchRef dispatch);

    void SetEngine(IActiveScript* engine) { engine_ = engine; }
    void SetErrorHandler(TScriptErrorHandler handler) { errorHandler_ = std::move(handler); }
    const std::string& Name() const { return name_; }
    TAxScriptRunner* Runner() const { return runner_; }

    // Set by the scripter when the user ended the script after an error: the engine's further
    // errors while it unwinds are dropped without asking again. The runner clears it when the
    // host calls the script again.
    bool StopFlag() const { return stopFlag_; }
    void SetStopFlag(bool stop) { stopFlag_ = stop; }

    // The item's object; for the site's own name (when no item has it) a new object wrapper
    // without object. Outputs left empty for other names and masks; E_NOTIMPL for no name.
    HRESULT GetItemInfo(std::string_view name, std::uint32_t mask, IDispatchRef& item) override;
    // "12345", as the platform's hosts answered.
    std::string GetDocVersionString() override;
    void OnScriptTerminate() override {}
    void OnStateChange(ScriptState) override {}
    // With the stop flag set: E_FAIL without asking. Otherwise the error handler decides (with
    // this site as the sender, the zero-based character and line); S_OK when it handled the
    // error, E_FAIL otherwise and when no handler is set.
    HRESULT OnScriptError(const ActiveScriptError& error) override;
    // Loads the used units of the runner's scripter before the script first runs (the scripter
    // does it once).
    void OnEnterScript() override;
    void OnLeaveScript() override {}

private:
    std::map<std::string, IDispatchRef, NameLess> items_;
    TScriptErrorHandler errorHandler_;
    std::string name_;
    TAxScriptRunner* runner_;
    bool stopFlag_ = false;
    IActiveScript* engine_ = nullptr;
};

}  // namespace koralind::script
