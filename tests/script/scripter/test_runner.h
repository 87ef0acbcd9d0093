#pragma once

#include <functional>
#include <map>
#include <string>
#include <vector>

#include "platform/component.h"
#include "script/method_info.h"
#include "script/name_compare.h"
#include "script/script_runner.h"

namespace koralind::script::testing {

// A runner of the test language "TestScript" (files ".tst") that records what the scripter does
// with it. Its scripts are lines:
//   routine NAME     the script has a routine NAME (its behaviour comes from Behaviours())
//   var NAME         a global variable
//   main             the script has a main body (the routine of the empty name)
//   error L C TEXT   compiling reports TEXT at zero-based line L, character C
// Other lines (comments, "'USEUNIT" lines) are ignored.
class TTestRunner : public TScriptRunner {
public:
    TTestRunner(TQXScripter* scripter, const std::string& name);
    ~TTestRunner() override;

    static const platform::TClassInfo& StaticClassInfo();
    const platform::TClassInfo& ClassInfo() const override { return StaticClassInfo(); }

    IDispatchRef GetScriptDispatch() override;
    bool ParseScript(const std::string& text) override;
    void GetVarList(std::vector<std::string>& list) override;
    void SaveToStream(platform::TStream& stream) override;
    void LoadFromStream(platform::TStream& stream) override;
    void AddItem(const std::string& name, bool globalMembers, IDispatchRef dispatch) override;
    void StopScript() override;

    // Reports an error through the runner's one error road; answers Handled.
    bool ReportError(const std::string& text, std::int32_t line, std::int32_t column);

    const std::string& Text() const { return text_; }
    std::vector<std::string> Routines;
    std::map<std::string, platform::Variant, NameLess> Vars;
    bool HasMain = false;

private:
    bool Parse(const std::string& text);
    IDispatchRef dispatch_;
    std::string text_;
};

// What a routine of the test language does: the runner, the arguments (dispatch order) and the
// result. Routines without behaviour only record their call.
using TTestBehaviour =
    std::function<void(TTestRunner& runner, TArgs args, platform::Variant& result)>;
std::map<std::string, TTestBehaviour, NameLess>& Behaviours();

// The record of everything runners did, in order: "parse <name>", "item <name>", "call <name>",
// "free", "stop", "load", "save".
std::vector<std::string>& RunnerLog();
// Live test runners.
int LiveTestRunners();

// Registers the runner, the event types and the scripter's bindings; clears the log and the
// behaviours.
void ResetTestLanguage();

}  // namespace koralind::script::testing
