/*
 * Registers the script engine's bindings, the JavaScript and VBScript engines and the controls'
 * bindings. The calls sit in the initialiser of a function static, so calling this for each test
 * object does the work once.
 */
#include "tests/collection/support/script_support.h"

#include "collection/controls/script_bindings/control_bindings.h"
#include "script/bindings/script_engine_bindings.h"
#include "script/javascript/javascript_engine.h"
#include "script/vbscript/vbs_active_script.h"

namespace koralind::collection::testing {

void RegisterScripting() {
    static const bool registered = [] {
        script::RegisterScriptEngineBindings();
        script::javascript::RegisterJavaScriptEngine();
        script::vbscript::RegisterVbScriptEngine();
        RegisterControlScriptBindings();
        return true;
    }();
    (void)registered;
}

}  // namespace koralind::collection::testing
