#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "platform/component.h"
#include "platform/stream.h"
#include "platform/variant.h"
#include "script/dispatch.h"
#include "script/dispatch_ref.h"
#include "script/host_variables.h"
#include "script/object_bridge.h"
#include "script/script_runner.h"
#include "script/scripter/event_binding.h"
#include "script/scripter/event_items.h"
#include "script/tokenizer/code_designers.h"

namespace koralind::script {

class TRuntimeModuleClass;

// Sender, the error, the character and line (1-based when the scripter reports them), and
// whether the script goes on.
using TScripterErrorHandler = TScriptErrorHandler;
using TGetUserVarIDProc = std::function<void(const std::string& name, std::int32_t& id)>;
using TGetUserVarProc =
    std::function<void(const std::string& name, std::int32_t id, platform::Variant& value)>;
using TSetUserVarProc =
    std::function<void(const std::string& name, std::int32_t id, const platform::Variant& value)>;
using TGetUnitFileNameProc =
    std::function<void(platform::TObject* sender, const std::string& unitName, std::string& filerID,
                       std::string& fileName, bool& processed)>;
using TGetUnitScripterProc =
    std::function<void(platform::TObject* sender, const std::string& unitName, TQXScripter*& unit)>;
using TModuleLoadedProc = std::function<void(
    platform::TObject* sender, platform::TComponent* module, const std::string& originalClassName)>;
using TAutoCreateFormHandler =
    std::function<void(platform::TObject* sender, const std::string& fileName,
                       const std::string& formClassName, bool& autoCreate)>;
using TScripterHook = std::function<void(TQXScripter& scripter)>;

// A unit the scripter knows by file: its name is the file name without folder and extension.
struct TUnitObject {
    std::string FileName;
    std::string FilerID;
};

// The one component through which the program runs a script of any language. It holds the script
// (text or file), a language and named native objects, compiles on first use by creating the
// runner of its language, calls the script's routines by name, reports errors in one place (the
// OnError handler, an exception, or the error prompt), binds component events to routines
// (Events) and loads the units a script uses.
//
// States: no runner (after creation, Stop, or a failed compilation) and live runner (from a
// successful compilation to Stop, a change of script, the loss of the module or destruction).
// Own items, Events and properties survive a Stop. While a routine runs (RunDepth above 0) the
// runner is never freed: a Stop asked for meanwhile waits until the outermost call returns, and
// a change of script takes effect at the first call after it.
//
// Unit scripters are shared between the scripters using the same file in the same project and
// count their users (AddRef/Release); each user holds one reference.
class TQXScripter : public platform::TComponent, public TScriptHostVariables {
public:
    explicit TQXScripter(platform::TComponent* owner);
    ~TQXScripter() override;

    static const platform::TClassInfo& StaticClassInfo();
    const platform::TClassInfo& ClassInfo() const override { return StaticClassInfo(); }

    // ---- Properties ----------------------------------------------------------------------------
    TEventItems& Events() { return *events_; }
    const std::string& Language() const { return language_; }
    void SetLanguage(std::string language) { language_ = std::move(language); }
    bool LinkEvents() const { return linkEvents_; }
    void SetLinkEvents(bool link);
    bool ModalRun() const { return modalRun_; }
    void SetModalRun(bool modal) { modalRun_ = modal; }
    platform::TComponent* Module() const { return module_; }
    void SetModule(platform::TComponent* module);
    const std::vector<std::string>& Script() const { return script_; }
    void SetScript(std::vector<std::string> lines);
    // The lines as one text (line feeds between them), and lines from a text.
    std::string ScriptText() const;
    void SetScriptText(std::string_view text);
    const std::string& ScriptFile() const { return scriptFile_; }
    void SetScriptFile(std::string file);
    const std::string& ScriptName() const { return scriptName_; }
    void SetScriptName(std::string name) { scriptName_ = std::move(name); }
    bool UseModule() const { return useModule_; }
    void SetUseModule(bool use) { useModule_ = use; }
    bool UseExceptions() const { return useExceptions_; }
    void SetUseExceptions(bool use) { useExceptions_ = use; }
    // Only ordinary files (the empty file system) are read here.
    const std::string& FilerID() const { return filerID_; }
    void SetFilerID(std::string filerID) { filerID_ = std::move(filerID); }
    TQXScripter* Project() const { return project_; }
    void SetProject(TQXScripter* project) { project_ = project; }
    bool RunFailed() const { return runFailed_; }
    TScriptRunner* ScriptRun() const;
    bool HookAllEvents() const { return hookAllEvents_; }
    void SetHookAllEvents(bool hook) { hookAllEvents_ = hook; }
    const std::string& ModuleClassName() const { return moduleClassName_; }
    std::vector<TUnitObject>& ObjectList() { return objectList_; }
    // The file name of ScriptFile without folder and extension.
    std::string UnitName() const;
    // A global variable of the compiled script; Unassigned (and no write) without a runner.
    platform::Variant ScriptVar(const std::string& name);
    void SetScriptVar(const std::string& name, const platform::Variant& value);
    // The used-unit scripter whose UnitName is name (case counts), or null.
    TQXScripter* UsedModules(std::string_view unitName) const;
    bool OwnsModule() const { return ownsModule_; }
    std::int32_t RefCount() const { return refCount_; }

    TScripterErrorHandler OnError;
    TGetUserVarIDProc OnGetUserVarID;
    TGetUserVarProc OnGetUserVar;
    TSetUserVarProc OnSetUserVar;
    TGetUnitFileNameProc OnGetUnitFileName;
    TGetUnitScripterProc OnGetUnitScripter;
    TModuleLoadedProc OnModuleLoaded;
    TAutoCreateFormHandler OnAutoCreateForm;
    // Unpublished: at the start of every routine call, just before the runner is called, and
    // after a project's first compilation.
    TScripterHook BeforeCallHook;
    TScripterHook BeforeRunnerCallHook;
    TScripterHook AfterCompileHook;

    // ---- Items and calls -----------------------------------------------------------------------
    // Kept across recompilations (duplicates allowed) and given to a live runner at once.
    void AddItem(const std::string& name, bool globalMembers, IDispatchRef dispatch);
    void AddObjectToScript(platform::TComponent* component, const std::string& name,
                           bool globalMembers);
    void RemoveItem(const std::string& name);
    // Whether an own item has that name (without regard to case).
    bool HasOwnItem(std::string_view name) const;

    // The common worker: compile on first use, then the runner's routine. A routine the script
    // lacks gives Unassigned without an error.
    void CallRoutine(const std::string& name, std::span<platform::Variant> args,
                     platform::Variant& result);
    void CallNoParamsMethod(const std::string& name, platform::Variant& result);
    // args in dispatch order: the first element is the last argument.
    void DispatchMethod(const std::string& name, std::span<platform::Variant> args,
                        platform::Variant& result);
    platform::Variant Run();
    void Stop();
    void StopScripts();
    void InterruptScript();
    // Stops the running script from any thread; see TScriptRunner::InterruptScriptThread.
    void InterruptScriptThread();
    bool IsRunning() const;
    // Routine calls of this scripter in progress.
    std::int32_t RunDepth() const { return runDepth_; }
    platform::TComponent* GetModule() const;
    std::string GetDisplayScriptName() const;
    bool CompileScript();

    bool CheckSyntax();
    bool CheckSyntaxEx(std::int32_t& line, std::int32_t& column, bool strict);
    bool CheckSyntaxEx2(std::int32_t& line, std::int32_t& column, bool strict,
                        std::string& errorText);
    platform::Variant Evaluate(const std::string& expression);

    void SaveCompiledScriptToStream(platform::TStream& stream);
    void LoadCompiledScriptFromStream(platform::TStream& stream);
    void SaveCompiledScriptToFile(const std::string& fileName);
    void LoadCompiledScriptFromFile(const std::string& fileName);

    // Raises the error as the runner-selection errors do (through OnError first).
    [[noreturn]] void RaiseScriptError(const std::string& message);
    // Every runner's error arrives here (zero-based positions).
    void HandleError(platform::TObject* sender, const ExcepInfo& info, std::int32_t charNo,
                     std::int32_t lineNo, bool& handled);
    std::string FormatErrorText(const ExcepInfo& info, std::int32_t charNo,
                                std::int32_t lineNo) const;

    // ---- Host variables ------------------------------------------------------------------------
    std::int32_t GetUserVarID(const std::string& name) override;
    void GetUserVar(std::int32_t index, platform::Variant& value) override;
    HRESULT SetUserVar(std::int32_t index, const platform::Variant& value) override;
    const platform::TClassInfo* ModuleClass() const override;
    bool AnswersUserVars() const override { return static_cast<bool>(OnGetUserVarID); }

    // ---- Event bindings ------------------------------------------------------------------------
    // The scripter's routine call as an event target.
    TEventTarget EventTarget() const;
    bool CanLinkEvents() const;
    void LinkBindings();
    void UnlinkBindings();
    void BeginDesign();
    void EndDesign();
    void CreateEvent(platform::TComponent* component, const std::string& eventName,
                     bool callExisting, const std::string& methodName);
    void RenameEvent(const std::string& oldName, const std::string& newName);
    void EventDeleted();

    // ---- Units ---------------------------------------------------------------------------------
    void UseUnit(const std::string& unitName);
    void UnloadUnit(const std::string& unitName);
    virtual bool GetUnitFileName(const std::string& unitName, std::string& filerID,
                                 std::string& fileName);
    virtual platform::TComponent* LoadModule(const std::string& filerID,
                                             const std::string& fileName);
    // Fills a later instance of the run-time module class from the form file.
    void LoadUnitFormInstance(platform::TComponent& instance);
    void UnhookUnitModule(platform::TComponent& instance);
    void LoadUsedUnits();
    const std::vector<std::string>& UsedUnitNames() const { return usedUnitNames_; }

    void AddRef() { ++refCount_; }
    // Drops one reference; the last frees the scripter (unless it is being destroyed).
    void Release();

protected:
    void Loaded() override;
    void Notification(platform::TComponent* component, platform::TOperation operation) override;

private:
    struct TItemInfo {
        std::string Name;
        IDispatchRef Dispatch;
        bool GlobalMembers = false;
    };
    struct TRunInfo;
    struct TUsedUnit {
        TQXScripter* Scripter = nullptr;
        std::vector<std::string> ItemNames;
    };
    class TRunDepthScope;

    TScriptRunnerClass GetRunnerClass();
    bool CreateRunner();
    bool CreateRunInfo(const TScriptRunnerClass& runnerClass, platform::TComponent* module);
    void FreeRunInfo();
    TEventTarget RunnerTarget() const;
    void CallLiveRunner(const std::string& name, std::span<platform::Variant> args,
                        platform::Variant& result);
    void StopNow();
    void ModuleRemoved();
    void EndOwnedFormAfterError();

    void AddUnitItems(TQXScripter& unit, TUsedUnit* entry);
    void RemoveUnitItems(const TUsedUnit& unit);
    void ReleaseUsedUnits();
    void UnhookLoadedModules();
    platform::TComponent* FindModuleByName(std::string_view name) const;

    std::unique_ptr<TEventItems> events_;
    std::string language_;
    bool linkEvents_ = true;
    bool modalRun_ = false;
    platform::TComponent* module_ = nullptr;
    std::vector<std::string> script_;
    std::string scriptFile_;
    std::string scriptName_;
    bool useModule_ = true;
    bool useExceptions_ = false;
    std::string filerID_;
    TQXScripter* project_ = nullptr;
    bool runFailed_ = false;
    bool hookAllEvents_ = false;

    std::vector<TItemInfo> items_;
    std::unique_ptr<TRunInfo> runInfo_;
    bool scriptChanged_ = false;
    bool usedUnitsLoaded_ = false;
    platform::TStream* compiledImage_ = nullptr;
    std::vector<std::pair<std::string, std::int32_t>> hostVariables_;
    std::map<std::pair<std::string, std::int32_t>, std::int32_t> hostVariableIndex_;
    TScriptRunner* syntaxRunner_ = nullptr;
    bool inErrorBox_ = false;
    bool stopLatch_ = false;
    bool destroying_ = false;
    std::int32_t refCount_ = 1;
    std::recursive_mutex compileLock_;
    std::int32_t runDepth_ = 0;
    bool stopPending_ = false;
    std::int32_t designCount_ = 0;

    std::vector<std::string> usedUnitNames_;
    std::vector<TUsedUnit> usedUnits_;
    std::vector<TUnitObject> objectList_;
    bool ownsModule_ = false;
    std::string moduleClassName_;
    TRuntimeModuleClass* runtimeClass_ = nullptr;
    // Every run-time class this scripter made; they forget it when it goes.
    std::vector<TRuntimeModuleClass*> runtimeClasses_;
    std::string formFile_;
    std::string formFilerID_;
    std::vector<platform::TComponent*> loadedModules_;

    TWrapperList wrappers_;
    // Lives exactly as long as the scripter: event adapters and runner targets check it.
    std::shared_ptr<const void> alive_;
};

// Code designers by file extension, for finding the units a script uses ("pas", "vbs", "js",
// "pl", "py" are known; others may be added).
using TCodeDesignerFactory = std::function<std::unique_ptr<tokenizer::TCodeDesigner>()>;
void RegisterCodeDesigner(const std::string& extension, TCodeDesignerFactory factory);
// A new code designer of the extension's language; null when none is registered.
std::unique_ptr<tokenizer::TCodeDesigner> MakeCodeDesigner(const std::string& extension);

}  // namespace koralind::script
