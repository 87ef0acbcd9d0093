/*
 * Runs the registration steps of the script engine in a fixed order under one once_flag. If a step
 * throws, the flag stays unset and the next call starts again from the first step.
 */
#include "script/bindings/script_engine_bindings.h"

#include <mutex>

#include "script/bindings/parser_unit_bindings.h"
#include "script/bindings/scripter_unit_bindings.h"
#include "script/bindings/system_unit_bindings.h"
#include "script/host/ax_script_runner.h"
#include "script/host/host_bindings.h"

namespace koralind::script {

void RegisterScriptEngineBindings() {
    static std::once_flag once;
    std::call_once(once, [] {
        RegisterScripterUnitBindings();
        RegisterSystemUnitBindings();
        RegisterParserUnitBindings();
        RegisterAxScriptRunners();
        RegisterActiveScriptHostBindings();
    });
}

}  // namespace koralind::script
