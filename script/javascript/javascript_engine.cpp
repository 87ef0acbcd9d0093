/*
 * Ties the JavaScript class id to a factory that makes a new JsEngine per call, under the shared
 * ownership enable_shared_from_this needs.
 */
#include "script/javascript/javascript_engine.h"

#include <memory>

#include "script/host/script_engines.h"
#include "script/javascript/js_engine.h"

namespace koralind::script::javascript {

IActiveScriptRef CreateJavaScriptEngine() {
    return std::make_shared<JsEngine>();
}

void RegisterJavaScriptEngine() {
    RegisterScriptEngine(CLSID_JavaScript, CreateJavaScriptEngine);
}

}  // namespace koralind::script::javascript
