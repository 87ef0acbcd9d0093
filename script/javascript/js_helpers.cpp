/*
 * Evaluates one JavaScript expression into an object of small functions and values, registers each
 * with the engine under its property name, and later calls them by that name in protected mode.
 * Loading must come before the first helper call and before scripts run, because the source
 * captures the global object's enumerable names and the lineNumber getter as they stand at that
 * moment. The object stays in the heap stash, which keeps the raw pointers given to the engine
 * alive.
 */
#include "script/javascript/js_helpers.h"

#include <string>

#include "script/javascript/js_engine.h"
#include "script/script_error.h"

namespace koralind::script::javascript {

namespace {

// The date helpers go through local time: local midnight of 2 January 1970 gives 1 + 25569 =
// 25570, and dateFromOle replays the UTC fields of that number as local ones. An invalid date
// stays NaN. findName returns null when two names differ from k only in case, so "FOO" finds
// neither "foo" nor "Foo". In invoke, flags & 12 assigns before anything is read; with flags 3 a
// non-function member is returned as a value, with flags 1 it yields notCallable, which callers
// must compare by identity.
constexpr const char* kHelpersSource = R"js((function () {
  'use strict';
  function Reference(value) { this.value = value; }
  Reference.prototype.valueOf = function () { return this.value; };
  Reference.prototype.toString = function () { return String(this.value); };
  var notCallable = {};
  var builtIns = Object.create(null);
  Object.keys(Function('return this')()).forEach(function (k) { builtIns[k] = true; });
  var toStringOf = Object.prototype.toString;
  return {
    notCallable: notCallable,
    referencePrototype: Reference.prototype,
    kind: function (v) {
      if (typeof v === 'function') return 1;
      if (Array.isArray(v)) return 2;
      if (toStringOf.call(v) === '[object Date]') return 3;
      if (Object.getPrototypeOf(v) === Reference.prototype) return 4;
      return 0;
    },
    arrayCopy: function (a) {
      var n = a.length >>> 0, copy = [];
      for (var i = 0; i < n; i++) copy.push(a[i]);
      return copy;
    },
    dateToOle: function (d) {
      var t = d.getTime();
      if (t !== t) return t;
      return (t - d.getTimezoneOffset() * 60000) / 86400000 + 25569;
    },
    dateFromOle: function (days) {
      var u = new Date(Math.round((days - 25569) * 86400000)), d = new Date(0);
      d.setFullYear(u.getUTCFullYear(), u.getUTCMonth(), u.getUTCDate());
      d.setHours(u.getUTCHours(), u.getUTCMinutes(), u.getUTCSeconds(), u.getUTCMilliseconds());
      return d;
    },
    newReference: function (v) { return new Reference(v); },
    unref: function (r) { return r.value; },
    setRef: function (r, v) { r.value = v; },
    errorLine: Object.getOwnPropertyDescriptor(Error.prototype, 'lineNumber').get,
    errorText: function (e) {
      var text, line = 0;
      try {
        if (e !== null && (typeof e === 'object' || typeof e === 'function')) {
          line = e.lineNumber | 0;
          var name = String(e.name), message = String(e.message);
          text = name === 'Error' ? message : name + ': ' + message;
        } else {
          text = String(e);
        }
      } catch (x) {
        text = 'Script error';
      }
      return [text.replace(/ \(line \d+\)$/, ''), line];
    },
    findName: function (o, k, hostGetter, hostMethods) {
      function isHostName(n) {
        var d = hostGetter && Object.getOwnPropertyDescriptor(o, n);
        return !!d && (d.get === hostGetter ||
                       (typeof d.value === 'function' && hostMethods[n] === d.value));
      }
      if (k in o && !isHostName(k)) return k;
      var lower = k.toLowerCase(), names = Object.getOwnPropertyNames(o), found = null;
      for (var i = 0; i < names.length; i++) {
        if (names[i].toLowerCase() === lower && !isHostName(names[i])) {
          if (found !== null) return null;
          found = names[i];
        }
      }
      return found;
    },
    isFunction: function (o, k) { return typeof o[k] === 'function'; },
    invoke: function (o, k, flags, args, isGlobal) {
      if (k === undefined) {
        if ((flags & 1) && typeof o === 'function') return o.apply(undefined, args);
        return o;
      }
      if (flags & 12) { o[k] = args[0]; return undefined; }
      var v = o[k];
      if ((flags & 1) && typeof v === 'function') return v.apply(isGlobal ? undefined : o, args);
      if (flags & 2) return v;
      return notCallable;
    },
    variables: function (o) {
      return Object.keys(o).filter(function (k) {
        return !(k in builtIns) && typeof o[k] !== 'function';
      });
    },
    defineSource: function (text) {
      Object.defineProperty(Function('return this')(), '__koralindSource',
                            {value: text, writable: true, configurable: true, enumerable: false});
    }
  };
})())js";

// The stash is out of reach of script code, so a script can't drop or replace this entry.
constexpr const char* kHelpersKey = "koralindHelpers";

}  // namespace

// Leaves the value stack as it found it, also when it throws.
void LoadHelpers(duk_context* ctx, JsEngine& engine) {
    (void)engine;
    if (duk_peval_string(ctx, kHelpersSource) != DUK_EXEC_SUCCESS) {
        // Copied before the pop, since the characters belong to the value on the stack.
        std::string message = duk_safe_to_string(ctx, -1);
        duk_pop(ctx);
        throw EScriptError("JavaScript helpers did not load: " + message);
    }
    duk_push_heap_stash(ctx);
    duk_dup(ctx, -2);
    duk_put_prop_string(ctx, -2, kHelpersKey);
    duk_pop(ctx);
    duk_enum(ctx, -1, DUK_ENUM_OWN_PROPERTIES_ONLY);
    // The stack holds helpers, enumerator, key, value here. Every value must be an object or
    // function, as a primitive has no heap pointer.
    while (duk_next(ctx, -1, 1)) {
        engine.AddHelper(duk_get_string(ctx, -2), duk_get_heapptr(ctx, -1));
        duk_pop_2(ctx);
    }
    duk_pop_2(ctx);
}

bool CallHelper(duk_context* ctx, JsEngine& engine, std::string_view helper, duk_idx_t nargs) {
    engine.PushHelper(ctx, helper);
    // Moves the function below its arguments, as duk_pcall expects: with nargs 2, [a, b, f]
    // becomes [f, a, b].
    duk_insert(ctx, -(nargs + 1));
    // Result or error, one value stays on the stack for the caller to pop.
    return duk_pcall(ctx, nargs) == DUK_EXEC_SUCCESS;
}

}  // namespace koralind::script::javascript
