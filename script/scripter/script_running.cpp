#include "script/scripter/script_running.h"

#include <memory>

#include "script/runner_classes.h"
#include "script/script_error.h"
#include "script/scripter/live_scripters.h"
#include "script/scripter/script_files.h"
#include "script/scripter/unit_modules.h"

namespace koralind::script {

using platform::Variant;

namespace {

// Takes over the close event of a form module: the previous handler first, then a root scripter
// that owns the form lets the form free itself and frees itself with it.
void InstallCloseHandling(TQXScripter& scripter, TForm& form) {
    TCloseEvent previous = form.OnClose;
    form.OnClose = [&scripter, previous](platform::TObject* sender, TCloseAction& action) {
        if (previous) previous(sender, action);
        if (action == TCloseAction::caNone) return;
        if (scripter.Project() == &scripter && scripter.OwnsModule()) action = TCloseAction::caFree;
    };
}

TQXScripter* RunNew(std::unique_ptr<TQXScripter> scripter) {
    TQXScripter* running = scripter.release();
    try {
        RunRunner(running);
    } catch (...) {
        delete running;
        throw;
    }
    return running;
}

TQXScripter* RunFile(const std::string& fileName, const std::string& language,
                     const std::string& filerID, bool modal) {
    auto scripter = std::make_unique<TQXScripter>(nullptr);
    scripter->SetModalRun(modal);
    scripter->SetProject(scripter.get());
    scripter->SetScriptFile(fileName);
    scripter->SetLanguage(language);
    scripter->SetFilerID(filerID);
    return RunNew(std::move(scripter));
}

TQXScripter* RunList(const std::vector<TUnitObject>& units, bool modal) {
    const TUnitObject* runnable = nullptr;
    for (const TUnitObject& unit : units) {
        if (FileCanBeExecuted(unit.FileName)) {
            runnable = &unit;
            break;
        }
    }
    if (runnable == nullptr) throw EScriptError("Can't run");
    auto scripter = std::make_unique<TQXScripter>(nullptr);
    scripter->SetScriptFile(runnable->FileName);
    scripter->SetFilerID(runnable->FilerID);
    scripter->ObjectList() = units;
    scripter->SetProject(scripter.get());
    scripter->SetModalRun(modal);
    return RunNew(std::move(scripter));
}

}  // namespace

void RunRunner(TQXScripter*& scripter) {
    scripter->SetHookAllEvents(true);
    scripter->Run();
    if (scripter->RunFailed()) {
        delete scripter;
        scripter = nullptr;
        return;
    }
    auto* form = dynamic_cast<TForm*>(scripter->GetModule());
    if (form == nullptr) return;
    if (!scripter->ModalRun()) form->Show();
    InstallCloseHandling(*scripter, *form);
}

TQXScripter* RunUnit(const std::string& fileName) {
    return RunFile(fileName, std::string(), std::string(), false);
}

TQXScripter* RunUnitModal(const std::string& fileName) {
    return RunFile(fileName, std::string(), std::string(), true);
}

TQXScripter* UniRunUnit(const std::string& fileName, const std::string& language,
                        const std::string& filerID, bool modal) {
    return RunFile(fileName, language, filerID, modal);
}

TQXScripter* RunObjectList(const std::vector<TUnitObject>& units) {
    return RunList(units, false);
}

TQXScripter* RunObjectListModal(const std::vector<TUnitObject>& units) {
    return RunList(units, true);
}

bool IsModuleRunning(const void* handle) {
    return IsLiveScripter(handle);
}

void ResetRunningModule(const void* handle) {
    if (handle == nullptr) return;
    if (!IsLiveScripter(handle)) throw EScriptError("Invalid module handle");
    auto* scripter = const_cast<TQXScripter*>(static_cast<const TQXScripter*>(handle));
    if (scripter->RunDepth() > 0) throw EScriptError("The module is running");
    delete scripter;
}

Variant ExecScript(const std::string& language, const std::vector<std::string>& script,
                   platform::TComponent* owner, const std::string& routine,
                   std::span<Variant> args) {
    auto scripter = std::make_unique<TQXScripter>(owner);
    scripter->SetLanguage(language);
    scripter->SetScript(script);
    Variant result;
    scripter->DispatchMethod(routine, args, result);
    return result;
}

void ExternalRunProject(const std::string& fileName) {
    throw EScriptError("Error running program : scripts may not start programs (" + fileName + ")");
}

void ExecuteJavaClass(const std::string& fileName) {
    throw EScriptError("Java classes cannot be run (" + fileName + ")");
}

bool FileCanBeExecuted(const std::string& fileName) {
    std::string extension = ExtensionWithoutDots(fileName);
    return !extension.empty() && FindRunnerByExtension(extension) != nullptr;
}

}  // namespace koralind::script
