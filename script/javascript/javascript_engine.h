#pragma once

#include "script/host/active_script.h"

namespace koralind::script::javascript {

// A new JavaScript engine (on duktape) behind the host contract.
IActiveScriptRef CreateJavaScriptEngine();

// Installs the JavaScript engine in the engine table under the JavaScript class id, so that the
// "JavaScript" runner (script/host/ax_script_runner.h) can start. Part of the program's start-up.
void RegisterJavaScriptEngine();

}  // namespace koralind::script::javascript
