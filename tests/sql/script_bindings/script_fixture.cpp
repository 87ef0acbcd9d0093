/*
 * Registers the script languages and the database bindings, then runs the routine Run of a given
 * text in a scripter made for that one call. Errors the scripter reports are added to the
 * fixture's list, and the routine's result goes back to the test. OpenTable gives tests a table to
 * compare with.
 */
#include "tests/sql/script_bindings/script_fixture.h"

#include "script/delphi/delphi_runner.h"
#include "script/host/ax_script_runner.h"
#include "script/javascript/javascript_engine.h"
#include "script/vbscript/vbs_active_script.h"
#include "sql/script_bindings/database_bindings.h"

namespace koralind::sql::script_bindings_test {

ScriptTest::ScriptTest() {
    // A function-local static is initialised once per process, so later fixtures skip the
    // languages; the counted bindings are registered for each fixture.
    static const bool languages = [] {
        script::RegisterAxScriptRunners();
        script::javascript::RegisterJavaScriptEngine();
        script::vbscript::RegisterVbScriptEngine();
        script::delphi::RegisterDelphiScriptRunner();
        return true;
    }();
    (void)languages;
    RegisterDatabaseScriptBindings();
}

ScriptTest::~ScriptTest() {
    UnregisterDatabaseScriptBindings();
}

platform::Variant ScriptTest::Run(const std::string& language, const std::string& text) {
    script::TQXScripter scripter(nullptr);
    scripter.SetLanguage(language);
    scripter.OnError = [this](platform::TObject*, const script::ExcepInfo& info, std::int32_t,
                              std::int32_t, bool& handled) {
        errors.push_back({info.bstrSource, info.bstrDescription});
        handled = handleErrors;
    };
    // Scripts pass this name to Create.
    scripter.AddObjectToScript(&owner, "Owner", false);
    scripter.SetScriptText(text);
    platform::Variant result;
    scripter.CallNoParamsMethod("Run", result);
    return result;
}

std::unique_ptr<TOSTRELTable> OpenTable(const std::string& tableName) {
    auto table = std::make_unique<TOSTRELTable>(nullptr);
    table->SetDatabaseName("Test");
    table->SetTableName(tableName);
    table->Open();
    return table;
}

}  // namespace koralind::sql::script_bindings_test
