/*
 * Gives an embedding program a narrow front to one Interpreter: most calls pass straight through,
 * while failures become a false result. Run parses text into a unit and hands its ownership to the
 * interpreter. Parse errors caught here are reported through the engine's own copy of the error
 * callback.
 */
#include "script/vbscript/vbs_engine.h"

#include "script/vbscript/vbs_lexer.h"
#include "script/vbscript/vbs_parser.h"

namespace koralind::script::vbscript {

VbsEngine::VbsEngine(VbsOptions options) : interpreter_(std::make_unique<Interpreter>(options)) {}

VbsEngine::~VbsEngine() {
    // The interpreter is held by a shared pointer, so it is shut down explicitly and not left to
    // the release of the last reference.
    interpreter_->Shutdown();
}

void VbsEngine::AddNamedItem(const std::string& name, IDispatchRef dispatch, bool globalMembers) {
    interpreter_->AddNamedItem(name, std::move(dispatch), globalMembers);
}

// The callback's answer is ignored, since code that did not compile has no next statement to go on
// with.
bool VbsEngine::ReportCompileError(const VbsError& error) {
    if (errorCallback_) errorCallback_(error);
    return false;
}

bool VbsEngine::Run(std::string_view text) {
    std::unique_ptr<ScriptUnit> unit;
    try {
        // Parsing finishes before anything is loaded, so a text with a syntax error adds none of
        // its declarations.
        unit = ParseScript(text);
    } catch (const VbsError& error) {
        return ReportCompileError(error);
    }
    try {
        interpreter_->LoadAndRun(std::move(unit));
    } catch (const ScriptAbort&) {
        return false;
    }
    return true;
}

bool VbsEngine::Call(const std::string& name, std::span<platform::Variant> args,
                     platform::Variant& result) {
    result.Clear();
    return Succeeded(interpreter_->CallGlobal(name, args, result));
}

bool VbsEngine::HasRoutine(const std::string& name) const {
    return interpreter_->FindGlobalProcedure(NameKey(name)) != nullptr;
}

bool VbsEngine::Evaluate(const std::string& expression, platform::Variant& result) {
    try {
        return Succeeded(interpreter_->EvalGlobal(expression, result));
    } catch (const VbsError& error) {
        return ReportCompileError(error);
    }
}

IDispatchRef VbsEngine::ScriptDispatch() {
    return interpreter_->ScriptObject();
}

std::vector<std::string> VbsEngine::GlobalVariables() const {
    return interpreter_->GlobalVariableNames();
}

std::vector<std::string> VbsEngine::RoutineNames() const {
    return interpreter_->GlobalRoutineNames();
}

void VbsEngine::SetErrorCallback(VbsErrorCallback callback) {
    // The engine takes its copy first; the move below may leave callback empty.
    errorCallback_ = callback;
    interpreter_->SetErrorCallback(std::move(callback));
}

void VbsEngine::SetPrompts(VbsPrompts prompts) {
    interpreter_->SetPrompts(std::move(prompts));
}

void VbsEngine::Interrupt() {
    interpreter_->Interrupt();
}

}  // namespace koralind::script::vbscript
