#pragma once

#include <duktape.h>

#include <string>
#include <string_view>
#include <unordered_set>

#include "script/javascript/js_text.h"

namespace koralind::script::javascript {

class JsEngine;

// How the members of the named items with global members become unqualified names of a script:
// as accessor properties of the global object, so that a script's own globals (its functions,
// its var variables, the built-ins) are plain properties that no native code stands in front of.
//
// The host's objects cannot list their members, so the names come from the scripts: every word
// of every text the host parses (its identifiers, and the words of its strings and comments, so
// that a name an eval'd string uses is known as well) is a candidate. A candidate becomes a host
// name (an accessor on the global object) when the global object does not have it, its own or
// inherited, and an item with global members knows it; this is checked when the text is parsed
// and again for every item added later. The accessor resolves the name at every access, the last
// added item first, as the items' members may change (a component renamed or freed); when no item
// knows it any more, a read raises a ReferenceError and a write makes it a plain global variable.
//
// A text's top-level var and function declarations make plain globals of their names, as they
// would without the host: before the text runs, the accessors of the names it declares go. An
// item made visible under a name takes that name over the same way.
class GlobalScope {
public:
    // Builds the shared getter and setter; called once when the heap is made.
    void Init(duk_context* ctx);

    // Notes the words of text (duktape's text) and makes host names of those that are.
    void NoteText(duk_context* ctx, JsEngine& engine, std::string_view text);
    // Makes host names of the candidates an item added since knows.
    void BindCandidates(duk_context* ctx, JsEngine& engine);
    // Removes the host names text declares at its top level, before it runs. Leaves the stack.
    void ReleaseDeclared(duk_context* ctx, const std::string& text);
    // The global property name (duktape's text) is no longer a host name: something else took it.
    void Forget(std::string_view name);
    // Pushes the getter every host name shares: a global property whose getter it is is a host
    // name, no variable of the script's.
    void PushGetter(duk_context* ctx) const;

private:
    using NameSet = std::unordered_set<std::string, TextHash, std::equal_to<>>;

    // Defines the accessor of name when the global object lacks it and an item knows it.
    void TryBind(duk_context* ctx, JsEngine& engine, const std::string& name);

    NameSet candidates_;
    NameSet hostNames_;
    void* getter_ = nullptr;
    void* setter_ = nullptr;
};

}  // namespace koralind::script::javascript
