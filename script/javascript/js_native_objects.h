#pragma once

#include <duktape.h>

#include <string>
#include <unordered_map>

#include "platform/variant.h"
#include "script/dispatch.h"

namespace koralind::script::javascript {

class JsEngine;

// Native objects in scripts. Each native object is one callable Proxy, the same Proxy for as long
// as it lives, so that === compares native objects as the host does:
// - reading a member resolves its name; a method (script/host/dispatch_member_kind.h) gives a
//   function bound to the object, a value is read (DISPATCH_PROPERTYGET); an object that does not
//   say which is which is read, and a member that cannot be read without arguments is a method;
// - writing a member puts the value (by reference for an object);
// - calling the object calls its default member (DISPID_VALUE);
// - "name" in object tells whether the object knows the name; valueOf and toString, unless the
//   object has them, give its default value.
// The Proxy's target is a native function object that holds the native object (the holder) and,
// to keep the Proxy alive until then, the Proxy itself; its finalizer releases the native object.
class NativeObjects {
public:
    struct Holder {
        platform::VariantObjectRef Object;
        IDispatch* Dispatch = nullptr;  // null for an object that is no dispatch object
        void* Proxy = nullptr;
        void* Target = nullptr;
    };

    NativeObjects() = default;
    NativeObjects(const NativeObjects&) = delete;
    NativeObjects& operator=(const NativeObjects&) = delete;
    ~NativeObjects();

    // Builds the shared Proxy handler; called once when the heap is made.
    void Init(duk_context* ctx);
    // Pushes the Proxy of object.
    const Holder& Push(duk_context* ctx, const platform::VariantObjectRef& object);
    // The holder when the value at index is the Proxy of a native object.
    const Holder* Find(duk_context* ctx, duk_idx_t index) const;
    // Releases every native object still held (the heap is gone).
    void Clear();

    // Finalizer side: the holder's target is going away.
    void Forget(Holder* holder);

private:
    std::unordered_map<const platform::VariantObject*, Holder*> byObject_;
    std::unordered_map<void*, Holder*> byProxy_;
    void* handler_ = nullptr;
};

// Pushes member id of a native object for reading: a bound function for a method, else its
// value. targetIndex is the object's Proxy target, keyIndex the member's name as the script
// wrote it. Throws ScriptAbort when the read failed and the site did not continue.
void PushNativeMember(duk_context* ctx, JsEngine& engine, duk_idx_t targetIndex, duk_idx_t keyIndex,
                      IDispatch& object, DispId id);
// Writes the value at valueIndex into member id.
void PutNativeMember(duk_context* ctx, JsEngine& engine, IDispatch& object, DispId id,
                     duk_idx_t valueIndex);
// The id of name, or DISPID_UNKNOWN.
DispId ResolveNativeName(IDispatch& object, const std::string& name);

}  // namespace koralind::script::javascript
