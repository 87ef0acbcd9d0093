#pragma once

#include <duktape.h>

#include "script/javascript/js_engine.h"

namespace koralind::script::javascript {

// The only way duktape enters our C++ code: runs Body through JsEngine::RunNative and raises the
// script error it may leave only after every C++ object of the body is gone (see JsEngine).
template <JsEngine::NativeBody Body>
duk_ret_t NativeEntry(duk_context* ctx) {
    duk_ret_t result = JsEngine::Of(ctx).RunNative(ctx, Body);
    if (result == JsEngine::kRaise) return duk_throw(ctx);
    return result;
}

}  // namespace koralind::script::javascript
