/*
 * Registers the script runners and engines, then calls a script's Run routine through a scripter
 * made afresh for each call. Unhandled errors are added to a list that is not cleared between
 * calls, while the routine's value is returned.
 */
#include "tests/collection/support/script_languages.h"

#include "script/delphi/delphi_runner.h"
#include "script/host/ax_script_runner.h"
#include "script/javascript/javascript_engine.h"
#include "script/scripter/scripter.h"
#include "script/vbscript/vbs_active_script.h"

namespace koralind::collection::testing {

ScriptLanguages::ScriptLanguages() {
    // The initialiser of a function static runs once, so later objects skip the registration.
    static const bool languages = [] {
        script::RegisterAxScriptRunners();
        script::javascript::RegisterJavaScriptEngine();
        script::vbscript::RegisterVbScriptEngine();
        script::delphi::RegisterDelphiScriptRunner();
        return true;
    }();
    (void)languages;
}

platform::Variant ScriptLanguages::Run(const std::string& language, const std::string& text) {
    script::TQXScripter scripter(nullptr);
    scripter.SetLanguage(language);
    scripter.OnError = [this](platform::TObject*, const script::ExcepInfo& info, std::int32_t,
                              std::int32_t, bool& handled) {
        errors.push_back({info.bstrSource, info.bstrDescription});
        // Leaves the error marked as unhandled after it has been recorded.
        handled = false;
    };
    scripter.AddObjectToScript(&owner, "Owner", false);
    scripter.SetScriptText(text);
    platform::Variant result;
    scripter.CallNoParamsMethod("Run", result);
    return result;
}

}  // namespace koralind::collection::testing
