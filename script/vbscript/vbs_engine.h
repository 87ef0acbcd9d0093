#pragma once

#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "platform/variant.h"
#include "script/dispatch.h"
#include "script/dispatch_ref.h"
#include "script/vbscript/vbs_error.h"
#include "script/vbscript/vbs_interpreter.h"

namespace koralind::script::vbscript {

// The VBScript engine as a program embeds it: named objects in, script text in, routines called
// by name, the script's global namespace out as a dispatch object.
//
// Errors: every compilation and run-time error that no On Error Resume Next takes up goes to the
// error callback with its number, text and 0-based position. A run-time error inside a statement
// goes on with the next statement when the callback answers true; otherwise, and always for a
// compilation error, the current Run or Call ends and answers false.
class VbsEngine {
public:
    explicit VbsEngine(VbsOptions options = {});
    ~VbsEngine();
    VbsEngine(const VbsEngine&) = delete;
    VbsEngine& operator=(const VbsEngine&) = delete;

    // An object the script sees under name; with globalMembers its members are names of their
    // own. Items added later are searched first. A null dispatch is ignored.
    void AddNamedItem(const std::string& name, IDispatchRef dispatch, bool globalMembers);

    // Compiles text, adds its routines, classes and variables to the script and runs its
    // top-level code. Texts added later see everything earlier ones declared.
    bool Run(std::string_view text);

    // Calls a routine of the script with args in dispatch order (the last argument first); a
    // by-reference Variant argument binds a ByRef parameter to the caller's value. False when
    // the script has no such routine or the call ended in an error.
    bool Call(const std::string& name, std::span<platform::Variant> args,
              platform::Variant& result);
    bool HasRoutine(const std::string& name) const;

    // The value of an expression evaluated at global level.
    bool Evaluate(const std::string& expression, platform::Variant& result);

    // The global namespace: routines are methods, global variables properties.
    IDispatchRef ScriptDispatch();
    std::vector<std::string> GlobalVariables() const;
    std::vector<std::string> RoutineNames() const;

    void SetErrorCallback(VbsErrorCallback callback);
    void SetPrompts(VbsPrompts prompts);
    // A running script stops before its next statement; safe to call from another thread.
    void Interrupt();

private:
    bool ReportCompileError(const VbsError& error);

    std::shared_ptr<Interpreter> interpreter_;
    VbsErrorCallback errorCallback_;
};

}  // namespace koralind::script::vbscript
