#pragma once

#include <duktape.h>

namespace koralind::script::javascript {

class JsEngine;

// Defines the global __koralindScope: the Proxy through which the members of named items with
// global members are visible as unqualified names (see JsEngine). Its has trap answers false for
// every name the global object has (its own or inherited), then asks the items, the last added
// first; get reads and set writes the member of the item that has the name.
void DefineGlobalScope(duk_context* ctx, JsEngine& engine);

}  // namespace koralind::script::javascript
