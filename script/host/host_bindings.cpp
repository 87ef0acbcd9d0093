/*
 * Exposes the script host to scripts and lists the routines of a scripter's script.
 * RegisterActiveScriptHostBindings registers the classes, then their members, then the free
 * routines; the lambdas convert between script values and the C++ types and forward to the runner,
 * engine holder or site. GetRoutineNames works apart from any engine: it picks a code designer by
 * extension, chooses the source lines, builds the module's class name and leaves the walk to
 * ListDeclaredRoutines. The script routine of the same name joins that result into text.
 */
#include "script/host/host_bindings.h"

#include <memory>
#include <string>

#include "platform/variant_convert.h"
#include "script/host/active_script_site.h"
#include "script/host/ax_script_runner.h"
#include "script/host/routine_names.h"
#include "script/host/script_run.h"
#include "script/object_bridge.h"
#include "script/registry.h"
#include "script/runner_classes.h"
#include "script/script_error.h"
#include "script/scripter/script_files.h"
#include "script/scripter/scripter.h"

namespace koralind::script {

namespace {

using platform::Variant;

// The extension that picks the scripter's code designer, as the loading of used units picks it.
std::string DesignerExtension(const TQXScripter& scripter) {
    // The language wins over the file name: "VBScript" gives "vbs" whatever the script file is
    // called. An empty language, or one with no registered runner, falls through to the extension
    // of the script file.
    if (!scripter.Language().empty()) {
        if (const TScriptRunnerClass* runner = FindRunnerByLanguage(scripter.Language())) {
            return runner->Extension;
        }
    }
    return ExtensionWithoutDots(scripter.ScriptFile());
}

// Reads the prefix at each call, so a changed script variable takes effect on the next listing.
// With no such variable, or one without a getter, the result is "T". The getter receives an empty
// instance because the variable belongs to no object.
std::string ClassPrefix() {
    const TVarInfo* prefix = FindRegisteredVar("ClassPrefix");
    if (prefix == nullptr || !prefix->Getter) return "T";
    Variant value;
    prefix->Getter(TInstance{}, {}, value);
    return platform::VarToStr(value);
}

// A site and an engine holder report to their runner: scripts must name one.
TAxScriptRunner& RequireRunner(TAxScriptRunner* runner) {
    // Raised before the object is built, so a script that passes nil gets a script error and the
    // constructors receive a non-null runner.
    if (runner == nullptr) throw EScriptError("A runner of an ActiveX language is required");
    return *runner;
}

// The engine's calls into its site, offered to scripts as the platform's sites offered them:
// there is no window handle here, and the locale is the user's default.
void RegisterSiteMembers() {
    const platform::TClassInfo& site = TActiveScriptSite::StaticClassInfo();
    using S = TActiveScriptSite;
    constexpr std::int32_t kUserDefaultLocale = 0x0400;
    RegisterProc(&site, "Create", TMethodKind::mtConstructor,
                 [](const platform::TClassInfo&, std::string name, TAxScriptRunner* runner) {
                     return new S(std::move(name), &RequireRunner(runner));
                 });
    RegisterMethod(site, "AddItem",
                   [](S& self, std::string name, bool globalMembers, IDispatchRef dispatch) {
                       return self.AddItem(name, globalMembers, std::move(dispatch));
                   });
    RegisterMethod(site, "GetLCID", [](S&) { return kUserDefaultLocale; });
    RegisterMethod(site, "GetDocVersionString", [](S& self) { return self.GetDocVersionString(); });
    RegisterMethod(site, "OnScriptTerminate", [](S& self) { self.OnScriptTerminate(); });
    RegisterMethod(site, "OnStateChange", [](S& self, std::int32_t state) {
        // Scripts pass the state as a plain integer, so it is checked before the cast: -1 raises
        // "Invalid script state -1", while 0 and the value of Initialized pass. The check takes
        // Initialized as the highest enumerator; a state added above it would be refused until
        // this bound changes.
        if (state < 0 || state > static_cast<std::int32_t>(ScriptState::Initialized)) {
            throw EScriptError("Invalid script state " + std::to_string(state));
        }
        self.OnStateChange(static_cast<ScriptState>(state));
    });
    // The error as its parts: description, zero-based line and character.
    RegisterMethod(site, "OnScriptError",
                   [](S& self, std::string description, std::int32_t line, std::int32_t character) {
                       ActiveScriptError error;
                       error.Info.bstrDescription = std::move(description);
                       // The script supplies no error code, so a general failure stands in for it.
                       // The site's own result goes back to the script as a number.
                       error.Info.scode = E_FAIL;
                       error.Line = line;
                       error.Character = character;
                       return static_cast<std::int32_t>(self.OnScriptError(error));
                   });
    RegisterMethod(site, "OnEnterScript", [](S& self) { self.OnEnterScript(); });
    RegisterMethod(site, "OnLeaveScript", [](S& self) { self.OnLeaveScript(); });
    RegisterMethod(site, "GetWindow", [](S&) { return std::int32_t{0}; });
    RegisterMethod(site, "EnableModeless", [](S&, bool) {});
}

void RegisterRunnerMembers() {
    const platform::TClassInfo& runner = TAxScriptRunner::StaticClassInfo();
    RegisterMethod(runner, "GetDefaultCatID",
                   [](TAxScriptRunner& self) { return self.GetDefaultCatID(); });
    RegisterProperty(
        &runner, "CatID",
        [](const TInstance& self, TArgs, Variant& result) {
            // The cast to a reference throws std::bad_cast if the object is not a TAxScriptRunner,
            // so a wrong object cannot be read as one.
            result = Variant(dynamic_cast<TAxScriptRunner&>(*self.Object).CatID());
        },
        [](const TInstance& self, TArgs params) {
            // Assigning CatID from a script has the full effect of SetCatID: a different id closes
            // the running engine and starts another.
            dynamic_cast<TAxScriptRunner&>(*self.Object).SetCatID(platform::VarToStr(params[0]));
        });
    // Read-only, as the null setter shows: the runner owns its holder through a unique_ptr, and
    // the script receives a pointer to that same object, which is destroyed with the runner.
    RegisterProperty(
        &runner, "ScriptRun",
        [](const TInstance& self, TArgs, Variant& result) {
            result = VarFromObject(&dynamic_cast<TAxScriptRunner&>(*self.Object).ScriptRun());
        },
        nullptr);

    const platform::TClassInfo& run = TScriptRun::StaticClassInfo();
    RegisterMethod(run, "InitEngine", [](TScriptRun& self) { return self.InitEngine(); });
    RegisterMethod(run, "ParseScript", [](TScriptRun& self, std::string text) {
        // The result code reaches the script as an integer, where 0 is S_OK; InitEngine above
        // answers with a boolean instead.
        return static_cast<std::int32_t>(self.ParseScript(text));
    });
    RegisterMethod(run, "StopEngine", [](TScriptRun& self) { self.StopEngine(); });

    RegisterProc(&run, "Create", TMethodKind::mtConstructor,
                 [](const platform::TClassInfo&, std::string name, TAxScriptRunner* runner) {
                     return new TScriptRun(std::move(name), &RequireRunner(runner));
                 });
    RegisterSiteMembers();
}

void RegisterRoutines() {
    RegisterProc(nullptr, "BreakRunningScript", TMethodKind::mtProc, [] {});
    RegisterProc(nullptr, "GetRoutineNames", TMethodKind::mtProc,
                 [](TQXScripter* scripter, std::string& list) {
                     // Without a scripter the var parameter is still assigned, so the caller's old
                     // text does not remain.
                     list = scripter != nullptr ? LinesText(GetRoutineNames(*scripter)) : "";
                 });
}

}  // namespace

std::vector<std::string> GetRoutineNames(TQXScripter& scripter) {
    std::unique_ptr<tokenizer::TCodeDesigner> designer =
        MakeCodeDesigner(DesignerExtension(scripter));
    auto* strings = dynamic_cast<tokenizer::TStringsCodeDesigner*>(designer.get());
    // Also covers a missing designer, since dynamic_cast of a null pointer gives null.
    if (strings == nullptr) return {};
    // Kept in a local because the parser is given the address of this vector and reads from it
    // during the whole walk.
    std::vector<std::string> lines =
        scripter.ScriptRun() == nullptr && !scripter.ScriptFile().empty()
            ? SplitLines(ReadScriptFile(scripter.FilerID(), scripter.ScriptFile()))
            : scripter.Script();
    // With the prefix "T", a module named Form1 gives "TForm1". Without a module the name stays
    // empty, which turns off the class check in ListDeclaredRoutines.
    std::string moduleClassName;
    if (platform::TComponent* module = scripter.GetModule()) {
        moduleClassName = ClassPrefix() + module->Name();
    }
    return ListDeclaredRoutines(*strings, lines, moduleClassName);
}

void RegisterActiveScriptHostBindings() {
    // The initializer of a local static runs once, even with concurrent callers. If a registration
    // throws, the static stays uninitialized and the next call runs the whole lambda again.
    static const bool registered = [] {
        RegisterClassList(
            {&TAxScriptRunner::StaticClassInfo(), &TScriptRun::StaticClassInfo(),
             &TActiveScriptSite::StaticClassInfo(), &TVbScriptRunner::StaticClassInfo(),
             &TVbScriptEncodeRunner::StaticClassInfo(), &TJavaScriptRunner::StaticClassInfo(),
             &TJavaScriptEncodeRunner::StaticClassInfo(), &TPythonScriptRunner::StaticClassInfo(),
             &TPerlScriptRunner::StaticClassInfo(), &TEnableScriptRunner::StaticClassInfo()});
        RegisterRunnerMembers();
        RegisterRoutines();
        return true;
    }();
    (void)registered;
}

}  // namespace koralind::script
