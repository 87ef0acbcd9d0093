#include "script/bindings/script_engine_bindings.h"

#include <mutex>

#include "script/bindings/parser_unit_bindings.h"
#include "script/bindings/scripter_unit_bindings.h"
#include "script/bindings/system_unit_bindings.h"
#include "script/host/ax_script_runner.h"

namespace koralind::script {

void RegisterScriptEngineBindings() {
    static std::once_flag once;
    std::call_once(once, [] {
        RegisterScripterUnitBindings();
        RegisterSystemUnitBindings();
        RegisterParserUnitBindings();
        RegisterAxScriptRunners();
    });
}

}  // namespace koralind::script
