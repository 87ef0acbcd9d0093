#pragma once

#include <duktape.h>

#include <cstddef>
#include <memory>
#include <new>
#include <span>
#include <utility>
#include <vector>

#include "platform/variant.h"

namespace koralind::script::javascript {

class JsEngine;

// Values between Variants and JavaScript.
//
// To JavaScript: Empty undefined, Null null, numbers (currency by its amount) numbers, Boolean
// true/false, texts strings, dates Date objects (local time), a missing argument
// (varError DISP_E_PARAMNOTFOUND) undefined, other error codes numbers, arrays JavaScript arrays
// (nested by dimension, the first outermost), objects their callable objects
// (js_native_objects.h) or, for a script object handed out before, the script object itself;
// by-reference Variants the value referred to.
//
// From JavaScript: undefined Empty, null Null, whole numbers in 32-bit range Integer, other
// numbers Double, strings OleStr, Dates Date, arrays Variant arrays of Variants (so that an
// array passes as an open-array argument), the callable object of a native object that object, a
// reference object its value, other objects and functions dispatch objects
// (js_object_dispatch.h).
//
// Both may throw C++ exceptions (too deeply nested arrays, failed array conversion); they never
// raise a script error.
void PushVariant(duk_context* ctx, JsEngine& engine, const platform::Variant& value);
// The same, with the numbers most native members answer pushed in place, without the call.
inline void PushResult(duk_context* ctx, JsEngine& engine, const platform::Variant& value) {
    const platform::TVarType type = value.VarType();
    if (type == platform::varInteger && duk_check_stack(ctx, 1)) {
        duk_push_int(ctx, value.IntegerValue());
    } else if (type == platform::varDouble && duk_check_stack(ctx, 1)) {
        duk_push_number(ctx, value.DoubleValue());
    } else {
        PushVariant(ctx, engine, value);
    }
}
platform::Variant ToVariant(duk_context* ctx, JsEngine& engine, duk_idx_t index);

// Whether the value at index is a reference object (a by-reference argument).
bool IsReference(duk_context* ctx, JsEngine& engine, duk_idx_t index);

// The arguments of a native call, from the script's values on the stack, in dispatch order. A
// reference object passes as a by-reference Variant to a copy of its value; WriteBack puts what
// the native call left in the copies back into the reference objects.
class NativeArgs {
public:
    NativeArgs(duk_context* ctx, JsEngine& engine, duk_idx_t first, duk_idx_t count);
    NativeArgs(const NativeArgs&) = delete;
    NativeArgs& operator=(const NativeArgs&) = delete;

    std::span<platform::Variant> Span() { return values_; }
    void WriteBack();

private:
    // Most calls pass a few arguments: those live here, with no allocation, made one by one as
    // the arguments are read.
    static constexpr std::size_t kInlineCount = 6;

    class InlineValues {
    public:
        InlineValues() = default;
        InlineValues(const InlineValues&) = delete;
        InlineValues& operator=(const InlineValues&) = delete;
        ~InlineValues();

        // Adds a value after those added; at most kInlineCount.
        void Add(platform::Variant value) {
            new (bytes_ + count_ * sizeof(platform::Variant)) platform::Variant(std::move(value));
            ++count_;
        }
        std::span<platform::Variant> Values() {
            return {std::launder(reinterpret_cast<platform::Variant*>(bytes_)), count_};
        }

    private:
        std::size_t count_ = 0;
        alignas(platform::Variant) std::byte bytes_[kInlineCount * sizeof(platform::Variant)];
    };

    // What by-reference arguments need; rare, so made only for a call that has one.
    struct References {
        // An argument's place in the call and the reference object it came from.
        struct Argument {
            std::size_t Arg;
            duk_idx_t ScriptIndex;
        };
        // The copies the by-reference Variants point at: sized once, before the first address
        // is taken.
        std::vector<platform::Variant> Copies;
        std::vector<Argument> Written;
    };

    void Add(platform::Variant value) {
        if (spills_) {
            spilled_.push_back(std::move(value));
        } else {
            inline_.Add(std::move(value));
        }
    }

    duk_context* ctx_;
    JsEngine& engine_;
    bool spills_;
    InlineValues inline_;
    std::vector<platform::Variant> spilled_;
    std::span<platform::Variant> values_;
    std::unique_ptr<References> references_;
};

}  // namespace koralind::script::javascript
