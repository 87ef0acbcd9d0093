// Compiling, calling, stopping and error reporting of the scripter.

#include <algorithm>

#include "platform/abort.h"
#include "platform/text_compare.h"
#include "script/registry.h"
#include "script/runner_classes.h"
#include "script/script_error.h"
#include "script/scripter/live_scripters.h"
#include "script/scripter/run_info.h"
#include "script/scripter/script_files.h"
#include "script/scripter/scripter.h"
#include "script/scripter/scripter_prompts.h"
#include "script/scripter/unit_modules.h"

namespace koralind::script {

using platform::TComponent;
using platform::Variant;

// Counts a routine call of the scripter; the outermost one carries out a Stop asked for while
// the script ran.
class TQXScripter::TRunDepthScope {
public:
    explicit TRunDepthScope(TQXScripter& scripter) : scripter_(scripter) { ++scripter_.runDepth_; }
    ~TRunDepthScope() {
        // Runs on exceptions too. If routine A triggers B and B asks for a Stop, the depth is 2
        // and only stopPending_ is set; B's return brings it to 1, and A's return to 0 frees the
        // runner.
        if (--scripter_.runDepth_ == 0 && scripter_.stopPending_) scripter_.StopNow();
    }
    // A copy would lower the depth a second time for one call.
    TRunDepthScope(const TRunDepthScope&) = delete;
    TRunDepthScope& operator=(const TRunDepthScope&) = delete;

private:
    TQXScripter& scripter_;
};

// ---- Compiling -------------------------------------------------------------------------------

bool TQXScripter::CompileScript() {
    // The lock has to be recursive: AfterCompileHook runs under it and may call a routine, which
    // enters here again on the same thread and returns at once because runInfo_ is set.
    std::lock_guard lock(compileLock_);
    if (runInfo_ != nullptr) return true;
    TUnitLoadingPhase phase;
    usedUnitsLoaded_ = false;
    if (!CreateRunner()) return false;
    LoadUsedUnits();
    // Passed over for a unit scripter, whose project_ points to another scripter.
    if ((project_ == nullptr || project_ == this) && AfterCompileHook) AfterCompileHook(*this);
    return true;
}

TScriptRunnerClass TQXScripter::GetRunnerClass() {
    // A set language wins over the file extension: with "JScript" and "main.pas" the lookup is for
    // JScript, and "pas" is not considered.
    if (!language_.empty()) {
        const TScriptRunnerClass* found = FindRunnerByLanguage(language_);
        if (found == nullptr) {
            RaiseScriptError("No Script Runner registered for " + language_ + " language");
        }
        return *found;
    }
    // Thrown directly, without asking OnError, unlike the failed lookups around it.
    if (scriptFile_.empty()) throw EScriptError("Scripting Language is not specified");
    std::string extension = ExtensionWithoutDots(scriptFile_);
    const TScriptRunnerClass* found = FindRunnerByExtension(extension);
    if (found == nullptr) {
        RaiseScriptError("No Script Runner registered for " + extension + " file type");
    }
    return *found;
}

bool TQXScripter::CreateRunner() {
    if (!scriptFile_.empty()) {
        // The file is read anew for each runner and replaces any text set through SetScript.
        script_ = SplitLines(ReadScriptFile(filerID_, scriptFile_));
        if (module_ == nullptr) {
            // For "main.pas" the form is sought in "main.dfm". The result may be null, in which
            // case the script runs without a module of its own.
            TComponent* module = LoadModule(filerID_, ChangeFileExtension(scriptFile_, ".dfm"));
            module_ = module;
            if (module_ != nullptr) FreeNotification(module_);
        }
        ownsModule_ = true;
        hookAllEvents_ = true;
    }
    TComponent* module = useModule_ ? GetModule() : nullptr;
    // Registered before the runner exists, so both ways of failing, an exception and a false
    // result, have to take the entry out again.
    AddLiveScripter(this);
    bool made = false;
    try {
        made = CreateRunInfo(GetRunnerClass(), module);
    } catch (...) {
        RemoveLiveScripter(this);
        throw;
    }
    if (!made) {
        RemoveLiveScripter(this);
        return false;
    }
    scriptChanged_ = false;
    if (module_ != nullptr) AddModuleScripter(this);
    return true;
}

bool TQXScripter::CreateRunInfo(const TScriptRunnerClass& runnerClass, TComponent* module) {
    auto info = std::make_unique<TRunInfo>();
    info->Module = module;
    info->ModalRun = modalRun_;
    info->Runner = runnerClass.Create(this, GetDisplayScriptName());
    TScriptRunner& runner = *info->Runner;
    runner.SetDefaultObject(module);
    runner.SetErrorHandler([this](platform::TObject* sender, const ExcepInfo& error,
                                  std::int32_t charNo, std::int32_t lineNo, bool& handled) {
        HandleError(sender, error, charNo, lineNo, handled);
    });
    runner.AddItem("vcl", true, NullWrapper());
    info->Wrapper = MakeRunnerWrapper();
    info->Wrapper->SetRunner(&runner, this);
    runner.SetWrapper(info->Wrapper);
    runner.AddItem("@@@", true, info->Wrapper);
    // Stored before items are added and the script is parsed, so that calls coming back into the
    // scripter find the runner, and FreeRunInfo can undo the work on failure.
    runInfo_ = std::move(info);
    try {
        for (const TItemInfo& item : items_)
            runner.AddItem(item.Name, item.GlobalMembers, item.Dispatch);
        if (module != nullptr && !module->Name().empty()) {
            // The module is entered under its own name with global members, so a script can use
            // them unqualified. The alias is a second name for the same object, without global
            // members.
            IDispatchRef dispatch = GetSharedDispatch(module);
            runner.AddItem(module->Name(), true, dispatch);
            std::string alias = runner.GetModuleAlias();
            if (!alias.empty()) runner.AddItem(alias, false, dispatch);
        }
        bool parsed = true;
        // With a compiled image the text is not parsed and parsed stays true, so failure shows as
        // an exception or an emptied runInfo_.
        if (compiledImage_ != nullptr) {
            runner.LoadFromStream(*compiledImage_);
        } else {
            parsed = runner.ParseScript(ScriptText());
        }
        if (!parsed || runInfo_ == nullptr) {
            FreeRunInfo();
            return false;
        }
        // Hooking waits until the script has parsed, and RunnerTarget needs runInfo_ in place.
        // HookedModule records which tree FreeRunInfo has to unhook.
        if (hookAllEvents_ && module != nullptr) {
            HookComponentTree(*module, true, RunnerTarget());
            runInfo_->HookedModule = module;
        }
    } catch (...) {
        FreeRunInfo();
        throw;
    }
    return true;
}

void TQXScripter::FreeRunInfo() {
    // Taken out of the member first, so anything that comes back during the teardown sees no live
    // runner: CallLiveRunner returns, and a nested FreeRunInfo finds nothing to do.
    std::unique_ptr<TRunInfo> info = std::move(runInfo_);
    if (info == nullptr) return;
    // Hooks are found by the runner's address, the same one RunnerTarget gives out, so they are
    // removed while the runner still exists.
    if (info->HookedModule != nullptr) UnhookComponentTree(*info->HookedModule, info->Runner.get());
    info->Alive.reset();
    info->Runner->ClearItems();
    MainWrapperList().Remove(info->Wrapper.get());
    // Others may still hold a reference to the wrapper, so its pointers to the runner and the
    // scripter are cleared before the runner goes.
    info->Wrapper->SetRunner(nullptr, nullptr);
    info->Runner->SetWrapper(nullptr);
    info->Runner->FreeRunner();
    info->Runner.reset();
}

TEventTarget TQXScripter::RunnerTarget() const {
    auto* self = const_cast<TQXScripter*>(this);
    // Keyed by the runner and tied to the run's own token, so these targets end with the run,
    // whereas those of EventTarget last as long as the scripter.
    return {runInfo_->Runner.get(),
            [self](const std::string& name, TArgs args, Variant& result) {
                self->CallLiveRunner(name, args, result);
            },
            runInfo_->Alive};
}

// ---- Calling -------------------------------------------------------------------------------

void TQXScripter::CallRoutine(const std::string& name, std::span<Variant> args, Variant& result) {
    result = Variant();
    // Only an outermost call picks up a changed script; a nested one continues on the old runner.
    // After this Stop, CompileScript below builds a new one.
    if (scriptChanged_ && runDepth_ == 0) Stop();
    runFailed_ = false;
    if (BeforeCallHook) BeforeCallHook(*this);
    if (!CompileScript()) {
        result = Variant();
        runFailed_ = true;
        return;
    }
    // Compiling can succeed and still leave nothing to call: an error reported while units load
    // may set runFailed_, and a Stop from AfterCompileHook may free the runner.
    if (runFailed_ || runInfo_ == nullptr) {
        result = Variant();
        return;
    }
    if (BeforeRunnerCallHook) BeforeRunnerCallHook(*this);
    CallLiveRunner(name, args, result);
}

void TQXScripter::CallLiveRunner(const std::string& name, std::span<Variant> args,
                                 Variant& result) {
    // Hooked component events enter here directly, without compiling, so a missing runner means
    // that the event is ignored.
    if (runInfo_ == nullptr) return;
    TRunDepthScope depth(*this);
    runInfo_->Runner->CallRoutine(name, args, result);
}

void TQXScripter::CallNoParamsMethod(const std::string& name, Variant& result) {
    CallRoutine(name, {}, result);
}

void TQXScripter::DispatchMethod(const std::string& name, std::span<Variant> args,
                                 Variant& result) {
    CallRoutine(name, args, result);
}

Variant TQXScripter::Run() {
    Variant result;
    CallNoParamsMethod(std::string(), result);
    if (runFailed_) return result;
    // Looked up after the call, because compiling may just have loaded the form. When it is shown
    // modally, its modal result replaces the script's result.
    auto* form = dynamic_cast<TForm*>(GetModule());
    if (form != nullptr && modalRun_) {
        // In the VCL, ShowModal refuses a form that is already visible.
        form->Hide();
        return Variant(form->ShowModal());
    }
    return result;
}

bool TQXScripter::IsRunning() const {
    return runInfo_ != nullptr && runInfo_->Runner->RunningCount() > 0;
}

void TQXScripter::InterruptScript() {
    // A syntax check uses a runner that is not in runInfo_. While one is in progress the interrupt
    // goes to it and leaves the live runner alone.
    if (syntaxRunner_ != nullptr) {
        syntaxRunner_->DoInterrupt();
    } else if (runInfo_ != nullptr) {
        runInfo_->Runner->DoInterrupt();
    }
}

void TQXScripter::InterruptScriptThread() {
    if (runInfo_ != nullptr) runInfo_->Runner->InterruptScriptThread();
}

// ---- Stopping ------------------------------------------------------------------------------

void TQXScripter::Stop() {
    if (runDepth_ > 0) {
        stopPending_ = true;
        return;
    }
    StopNow();
}

void TQXScripter::StopNow() {
    stopPending_ = false;
    compiledImage_ = nullptr;
    // Indexes into this table are valid for one run only. The table and its index are emptied
    // together, since the index stores positions in the table.
    hostVariables_.clear();
    hostVariableIndex_.clear();
    if (runInfo_ == nullptr) return;
    ReleaseUsedUnits();
    UnhookLoadedModules();
    FreeRunInfo();
    usedUnitNames_.clear();
}

void TQXScripter::StopScripts() {
    // The latch ends the recursion when units use each other: A stops B, B comes back to A, and A
    // returns here.
    if (stopLatch_) return;
    stopLatch_ = true;
    if (ownsModule_ && module_ != nullptr) {
        TComponent* module = module_;
        // Cleared, and the notification withdrawn, before the delete; otherwise Notification would
        // take this for a lost module and run ModuleRemoved, which can delete the scripter.
        module_ = nullptr;
        ownsModule_ = false;
        if (runInfo_ != nullptr) {
            // Unhooked while the module still exists, because FreeRunInfo would later walk a freed
            // tree through HookedModule.
            if (runInfo_->HookedModule == module) {
                UnhookComponentTree(*module, runInfo_->Runner.get());
                runInfo_->HookedModule = nullptr;
            }
            if (runInfo_->Module == module) runInfo_->ForgetModule();
        }
        RemoveFreeNotification(module);
        delete module;
    }
    if (runInfo_ != nullptr) runInfo_->Runner->StopScript();
    std::vector<TQXScripter*> units;
    // Copied first, since stopping a unit can come back and change usedUnits_ during the loop.
    for (const TUsedUnit& unit : usedUnits_) units.push_back(unit.Scripter);
    for (TQXScripter* unit : units) {
        // A count of 1 means this scripter is the only user; at 2 or more another one still needs
        // the unit running.
        if (unit->RefCount() == 1) unit->StopScripts();
    }
}

// ---- Errors --------------------------------------------------------------------------------

void TQXScripter::HandleError(platform::TObject* sender, const ExcepInfo& info, std::int32_t charNo,
                              std::int32_t lineNo, bool& handled) {
    // The first matching case decides alone: OnError, then an error box already open, then an
    // earlier failure, then exceptions, and the prompt last.
    if (OnError) {
        OnError(this, info, charNo + 1, lineNo + 1, handled);
    } else if (inErrorBox_) {
        // An error raised while the box is open counts as handled, which avoids a second box on
        // top of the first.
        handled = true;
    } else if (runFailed_) {
        // The call has failed already, so further errors stop it without another prompt.
        handled = false;
    } else if (useExceptions_) {
        throw EScriptError(FormatErrorText(info, charNo, lineNo));
    } else {
        struct BoxOpen {
            bool& flag;
            explicit BoxOpen(bool& f) : flag(f) { flag = true; }
            // Lowers the flag even if the prompt throws; left up, it would make later errors pass
            // as handled.
            ~BoxOpen() { flag = false; }
        } open(inErrorBox_);
        handled = AskContinueAfterScriptError(
            {ScriptApplicationTitle(),
             FormatErrorText(info, charNo, lineNo) + "\r\n\r\n" + "Continue execution?"});
    }
    if (handled) return;
    runFailed_ = true;
    if (auto* runner = dynamic_cast<TScriptRunner*>(sender)) runner->StopAfterError();
    EndOwnedFormAfterError();
}

void TQXScripter::EndOwnedFormAfterError() {
    auto* form = dynamic_cast<TForm*>(module_);
    if (!ownsModule_ || form == nullptr) return;
    // A form inside ShowModal is closed by its modal result, which ends the modal loop. Otherwise
    // Release is used, which in the VCL puts off the deletion until the form's event handlers have
    // finished.
    if (form->Modal()) {
        form->SetModalResult(mrAbort);
    } else {
        form->Release();
    }
}

std::string TQXScripter::FormatErrorText(const ExcepInfo& info, std::int32_t charNo,
                                         std::int32_t lineNo) const {
    std::string text = info.bstrSource;
    if (!text.empty()) text += "\r\n";
    text += info.bstrDescription;
    if (!scriptFile_.empty()) text += "\r\nFile : " + scriptFile_;
    text += "\r\n at Line:" + std::to_string(lineNo + 1) + ", Char:" + std::to_string(charNo + 1) +
            ". ";
    return text;
}

void TQXScripter::RaiseScriptError(const std::string& message) {
    ExcepInfo info;
    info.bstrDescription = message;
    if (OnError) {
        bool handled = false;
        // Both positions are -1 because no place in the script belongs to this error. A handler
        // that sets handled turns the error into Abort's silent exception, so callers are not
        // returned to either way.
        OnError(this, info, -1, -1, handled);
        if (handled) platform::Abort();
    }
    throw EScriptError(message);
}

// ---- Syntax checks and expressions ---------------------------------------------------------

bool TQXScripter::CheckSyntax() {
    std::int32_t line = 0;
    std::int32_t column = 0;
    return CheckSyntaxEx(line, column, false);
}

bool TQXScripter::CheckSyntaxEx(std::int32_t& line, std::int32_t& column, bool strict) {
    std::string text;
    return CheckSyntaxEx2(line, column, strict, text);
}

bool TQXScripter::CheckSyntaxEx2(std::int32_t& line, std::int32_t& column, bool strict,
                                 std::string& errorText) {
    // Stands outside the try block, so a missing language raises an error instead of giving a
    // false result.
    TScriptRunnerClass runnerClass = GetRunnerClass();
    // A separate runner does the check and the live one is left untouched. It gets the own items
    // but not the module, and parses the lines currently held, without reading ScriptFile.
    std::unique_ptr<TScriptRunner> runner = runnerClass.Create(this, std::string());
    runner->SetSilent(true);
    runner->SetStrictSyntaxCheck(strict);
    syntaxRunner_ = runner.get();
    bool parsed = false;
    try {
        for (const TItemInfo& item : items_)
            runner->AddItem(item.Name, item.GlobalMembers, item.Dispatch);
        parsed = runner->ParseScript(ScriptText());
    } catch (...) {
        parsed = false;
    }
    syntaxRunner_ = nullptr;
    // The error details belong to the temporary runner, so they are copied out before it is freed.
    line = runner->LastErrorLine() + 1;
    column = runner->LastErrorChar() + 1;
    errorText = runner->LastErrorText();
    runner->FreeRunner();
    return parsed;
}

Variant TQXScripter::Evaluate(const std::string& expression) {
    if (expression.empty()) return Variant();
    const TEvaluateTemplate* build = FindEvaluateTemplate(language_);
    if (build == nullptr) return Variant();
    // Replaces the scripter's own script with the generated one, which has to supply a routine
    // named Calculate; the former text is not put back. The change mark makes an outermost call
    // compile anew.
    SetScriptText((*build)(expression));
    Variant result;
    CallNoParamsMethod("Calculate", result);
    return result;
}

}  // namespace koralind::script
