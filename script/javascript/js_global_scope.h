#pragma once

#include <duktape.h>

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

#include "script/javascript/js_text.h"
#include "script/dispatch_ref.h"
#include "script/registry.h"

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
//
// A routine called by its bare name would pay for the accessor on every call. So when a read
// finds a method whose resolution can change only with the registry (an item of the object
// bridge without an object of its own, and only such items searched before it: a runner's own
// wrapper counts while its scripter answers no host variables), the name becomes a data
// property holding the method's function, which duktape reads as fast as a script's own global.
// It turns back into the accessor as soon as the registry's generation moves or such a scripter
// gains a host variable handler (both checked when the host enters the engine and after every
// native call) or an item is added, and is read again from the items as before. A script that
// assigns to such a name takes it over as its own variable.
class GlobalScope {
public:
    // Builds the shared getter and setter; called once when the heap is made.
    void Init(duk_context* ctx);

    // Notes the words of text (duktape's text), makes host names of those that are, and hands
    // every new word to the native objects' member accessors (js_native_objects.h).
    void NoteText(duk_context* ctx, JsEngine& engine, std::string_view text);
    // Makes host names of the candidates an item added since knows.
    void BindCandidates(duk_context* ctx, JsEngine& engine);
    // Removes the host names text declares at its top level, before it runs. Leaves the stack.
    void ReleaseDeclared(duk_context* ctx, const std::string& text);
    // The global property name (duktape's text) is no longer a host name: something else took it.
    void Forget(duk_context* ctx, std::string_view name);
    // Pushes the getter every host name shares: a global property whose getter it is is a host
    // name, no variable of the script's.
    void PushGetter(duk_context* ctx) const;
    // Pushes the object that maps every host name held as a data property to its function: a
    // global property with that value is a host name too.
    void PushBoundMethods(duk_context* ctx) const;

    // The global property key at keyIndex was read through the accessor and found the method
    // function at functionIndex of the item found at itemIndex of the engine's global items:
    // makes it a data property when nothing but the registry can change what the name means.
    // generation is the registry's, read before the name was resolved.
    void BindMethod(duk_context* ctx, JsEngine& engine, std::size_t itemIndex, duk_idx_t keyIndex,
                    duk_idx_t functionIndex, std::uint64_t generation);
    // Turns the names held as data properties back into accessors when the registry changed
    // since they were bound.
    void CheckBoundMethods(duk_context* ctx) {
        if (!boundMethods_.empty() &&
            (RegistryGeneration() != boundGeneration_ || RunnerGainedNames())) {
            UnbindMethods(ctx);
        }
    }
    // Turns them back unconditionally (the items changed). Leaves the stack.
    void UnbindMethods(duk_context* ctx);

private:
    using NameSet = std::unordered_set<std::string, TextHash, std::equal_to<>>;

    // Defines the accessor of name when the global object lacks it and an item knows it.
    void TryBind(duk_context* ctx, JsEngine& engine, const std::string& name);
    // The host name is no longer held as a data property.
    void ForgetBound(duk_context* ctx, const std::string& name);
    // Whether a watched runner's scripter may now answer names as host variables.
    bool RunnerGainedNames() const;

    NameSet candidates_;
    NameSet hostNames_;
    // The host names held as data properties, and the registry's generation they hold for.
    NameSet boundMethods_;
    std::uint64_t boundGeneration_ = 0;
    // The runners' own wrappers searched before a bound name's item.
    std::vector<IDispatchRef> watchedRunners_;
    void* getter_ = nullptr;
    void* setter_ = nullptr;
    void* boundObject_ = nullptr;
};

}  // namespace koralind::script::javascript
