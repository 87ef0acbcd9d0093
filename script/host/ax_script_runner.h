#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "script/host/script_engines.h"
#include "script/host/script_run.h"
#include "script/script_runner.h"

namespace koralind::script {

// The runner of the languages whose engines stand behind the host contract
// (script/host/active_script.h). Creating the runner starts its engine: a language whose engine
// is not installed fails there, with EScriptEngineNotInstalled. Named items go to the engine as
// they come; ParseScript parses the text and connects the engine, which runs the top-level code.
// Routines are then called through the engine's script dispatch. The empty routine name means
// nothing to these engines, so Run does nothing after the compilation.
class TAxScriptRunner : public TScriptRunner {
public:
    ~TAxScriptRunner() override;

    static const platform::TClassInfo& StaticClassInfo();
    const platform::TClassInfo& ClassInfo() const override { return StaticClassInfo(); }

    // The class id of the language's engine.
    virtual std::string GetDefaultCatID() const = 0;

    IDispatchRef GetScriptDispatch() override;
    // Closes the engine (a running call ends first: see IActiveScript::Close).
    void StopScript() override;
    // A name once given to an engine stays visible in it.
    void DoRemoveItem(const std::string& name) override;
    void FreeRunner() override;
    void DoInterrupt() override;
    void InterruptScriptThread() override;
    // The site drops the engine's further errors, until the host's next call.
    void StopAfterError() override;
    // A call from the host (not one the script makes through the host) starts with the site
    // hearing errors again: a call the scripter ended after an error silences that call only.
    void CallRoutine(const std::string& name, std::span<platform::Variant> args,
                     platform::Variant& result) override;
    bool ParseScript(const std::string& text) override;
    void AddItem(const std::string& name, bool globalMembers, IDispatchRef dispatch) override;
    void GetVarList(std::vector<std::string>& list) override;

    // The engine's class id. Setting another one closes the running engine and starts one of
    // the new class; items given to the old engine are not given to the new one.
    const std::string& CatID() const { return scriptRun_->ClassId(); }
    void SetCatID(const std::string& classId);

    TScriptRun& ScriptRun() const { return *scriptRun_; }
    // The site of the running engine, or null.
    TActiveScriptSite* Site() const { return scriptRun_->Site(); }

protected:
    // Starts the engine of classId (the subclass's GetDefaultCatID, which a base constructor
    // cannot call).
    TAxScriptRunner(TQXScripter* scripter, std::string scriptName, std::string_view classId);

private:
    std::unique_ptr<TScriptRun> scriptRun_;
};

// A language of the host: names its class and its engine's class id, nothing more.
template <typename Language>
class TAxLanguageRunner : public TAxScriptRunner {
public:
    TAxLanguageRunner(TQXScripter* scripter, const std::string& scriptName)
        : TAxScriptRunner(scripter, scriptName, Language::ClassId) {}

    static const platform::TClassInfo& StaticClassInfo() {
        static const platform::TClassInfo info(std::string(Language::ClassName),
                                               &TAxScriptRunner::StaticClassInfo(), {});
        return info;
    }
    const platform::TClassInfo& ClassInfo() const override { return StaticClassInfo(); }

    std::string GetDefaultCatID() const override { return std::string(Language::ClassId); }
};

struct VbScriptLanguage {
    static constexpr std::string_view ClassName = "TVbScriptRunner";
    static constexpr std::string_view ClassId = CLSID_VBScript;
};
struct VbScriptEncodeLanguage {
    static constexpr std::string_view ClassName = "TVbScriptEncodeRunner";
    static constexpr std::string_view ClassId = CLSID_VBScriptEncode;
};
struct JavaScriptLanguage {
    static constexpr std::string_view ClassName = "TJavaScriptRunner";
    static constexpr std::string_view ClassId = CLSID_JavaScript;
};
struct JavaScriptEncodeLanguage {
    static constexpr std::string_view ClassName = "TJavaScriptEncodeRunner";
    static constexpr std::string_view ClassId = CLSID_JavaScriptEncode;
};
struct PythonScriptLanguage {
    static constexpr std::string_view ClassName = "TPythonScriptRunner";
    static constexpr std::string_view ClassId = CLSID_PythonScript;
};
struct PerlScriptLanguage {
    static constexpr std::string_view ClassName = "TPerlScriptRunner";
    static constexpr std::string_view ClassId = CLSID_PerlScript;
};
struct EnableScriptLanguage {
    static constexpr std::string_view ClassName = "TEnableScriptRunner";
    static constexpr std::string_view ClassId = CLSID_EnableScript;
};

using TVbScriptRunner = TAxLanguageRunner<VbScriptLanguage>;
using TVbScriptEncodeRunner = TAxLanguageRunner<VbScriptEncodeLanguage>;
using TJavaScriptRunner = TAxLanguageRunner<JavaScriptLanguage>;
using TJavaScriptEncodeRunner = TAxLanguageRunner<JavaScriptEncodeLanguage>;
using TPythonScriptRunner = TAxLanguageRunner<PythonScriptLanguage>;
using TPerlScriptRunner = TAxLanguageRunner<PerlScriptLanguage>;
using TEnableScriptRunner = TAxLanguageRunner<EnableScriptLanguage>;

// Registers the seven runner classes under their extensions and languages ("vbs" "VBScript",
// "vbe" "VBScriptEncode", "js" "JavaScript", "jse" "JavaScriptEncode", "py" "PythonScript",
// "pl" "PerlScript", "bas" "EnableScript"), as the scripter's start-up does. Each language works
// once its engine is registered (script/host/script_engines.h); until then creating its runner
// raises that the language is not installed.
void RegisterAxScriptRunners();

}  // namespace koralind::script
