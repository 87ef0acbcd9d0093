/*
 * Converts values between Variants and the duktape stack, and prepares the arguments of native
 * calls. PushVariant and ToVariant start recursive workers at depth 0, which throw EScriptError
 * once nesting passes kMaxNesting. On return, a push has added one value to the stack and a read
 * has left the stack as it was. NativeArgs builds on both: its constructor reads the arguments,
 * the native call may change the by-reference copies, and WriteBack then stores them while the
 * reference objects are still in their stack slots.
 */
#include "script/javascript/js_values.h"

#include <memory>
#include <new>
#include <string>
#include <vector>

#include "platform/variant_array.h"
#include "platform/variant_convert.h"
#include "script/javascript/js_engine.h"
#include "script/javascript/js_helpers.h"
#include "script/javascript/js_object_dispatch.h"
#include "script/javascript/js_text.h"
#include "script/script_error.h"

namespace koralind::script::javascript {

using platform::Variant;

namespace {

// Deeper arrays (or an array that holds itself) are refused instead of exhausting the stack.
constexpr int kMaxNesting = 32;

// KindOf casts the kind helper's answer to this type, so the numbers must agree with the helper's.
enum class ObjectKind { Object = 0, Function = 1, Array = 2, Date = 3, Reference = 4 };

// Duktape does not grow the value stack on a plain push, and nested arrays use more slots at each
// level. duk_check_stack reports failure by its result, which becomes a C++ exception here instead
// of a script error.
void ReserveStack(duk_context* ctx, duk_idx_t count) {
    if (!duk_check_stack(ctx, count)) throw EScriptError("The script's value stack is full");
}

void PushText(duk_context* ctx, const std::string& text) {
    // The length is passed along, so a text with a zero character inside is not cut short.
    std::string duk = ToDukText(text);
    duk_push_lstring(ctx, duk.data(), duk.size());
}

void PushVariantAt(duk_context* ctx, JsEngine& engine, const Variant& value, int depth);

// Dimension dim (counting from 0) of array as a JavaScript array, starting at flat index offset.
// Element (i1, i2, ...) is stored at i1 + n1 * (i2 + n2 * ...): strides[dim] is the distance
// between neighbours in dimension dim.
void PushDimension(duk_context* ctx, JsEngine& engine, const platform::VariantArray& array,
                   const std::vector<std::size_t>& strides, int dim, std::size_t offset,
                   int depth) {
    const platform::VarArrayBound& bound = array.Bound(dim + 1);
    // Both bounds are inclusive, and the subtraction is done in 64 bits so that wide bounds do not
    // overflow. Bounds 0 to -1 give a count of 0 and an empty array.
    std::int64_t count = std::int64_t{bound.HighBound} - bound.LowBound + 1;
    ReserveStack(ctx, 2);
    duk_push_array(ctx);
    for (std::int64_t i = 0; i < count; ++i) {
        // In a 2 by 3 array the strides are 1 and 2. Element (1, 2) adds 1 * 1 in the first
        // dimension and 2 * 2 in the second, reaching index 5, the last of six.
        std::size_t index = offset + static_cast<std::size_t>(i) * strides[dim];
        // Each dimension counts as a level of nesting: the elements of a two-dimensional array are
        // converted at depth + 2.
        if (dim + 1 == array.DimCount()) {
            PushVariantAt(ctx, engine, array.Elements()[index], depth + 1);
        } else {
            PushDimension(ctx, engine, array, strides, dim + 1, index, depth + 1);
        }
        // Storing the element pops it, which leaves the array on top for the next round.
        duk_put_prop_index(ctx, -2, static_cast<duk_uarridx_t>(i));
    }
}

void PushArray(duk_context* ctx, JsEngine& engine, const platform::VariantArray& array, int depth) {
    std::vector<std::size_t> strides(array.DimCount());
    std::size_t stride = 1;
    for (int dim = 0; dim < array.DimCount(); ++dim) {
        strides[dim] = stride;
        const platform::VarArrayBound& bound = array.Bound(dim + 1);
        stride *= static_cast<std::size_t>(std::int64_t{bound.HighBound} - bound.LowBound + 1);
    }
    PushDimension(ctx, engine, array, strides, 0, 0, depth);
}

void PushObject(duk_context* ctx, JsEngine& engine, const platform::VariantObjectRef& object) {
    if (!object) {
        duk_push_null(ctx);
        return;
    }
    // A script object that returns to its own engine is pushed as the original object, so it stays
    // identical to itself in the script. One from another engine goes through Natives like a host
    // object, because its held id belongs to that other engine.
    auto* scriptObject = dynamic_cast<JsObjectDispatch*>(object.get());
    if (scriptObject != nullptr && scriptObject->BelongsTo(engine)) {
        scriptObject->PushObject(ctx, engine);
        return;
    }
    engine.Natives().Push(ctx, object);
}

void PushVariantAt(duk_context* ctx, JsEngine& engine, const Variant& held, int depth) {
    if (depth > kMaxNesting) throw EScriptError("Arrays are nested too deeply");
    ReserveStack(ctx, 4);
    // The reference is followed first, so the type tested below is that of the value referred to
    // and the switch needs no by-reference cases.
    const Variant& value = platform::GetRefVariant(held);
    platform::TVarType type = value.VarType();
    // The array flag is combined with the element type, so it is tested as a bit before the switch
    // compares whole types.
    if (type & platform::varArray) {
        PushArray(ctx, engine, value.ArrayValue(), depth);
        return;
    }
    switch (type) {
        case platform::varNull:
            duk_push_null(ctx);
            return;
        case platform::varSmallint:
            duk_push_int(ctx, value.SmallintValue());
            return;
        case platform::varInteger:
            duk_push_int(ctx, value.IntegerValue());
            return;
        case platform::varSingle:
            duk_push_number(ctx, value.SingleValue());
            return;
        case platform::varDouble:
            duk_push_number(ctx, value.DoubleValue());
            return;
        case platform::varCurrency:
            // Currency is a whole number of ten-thousandths: 12.5 is stored as 125000.
            duk_push_number(ctx, static_cast<double>(value.CurrencyValue()) / 10000.0);
            return;
        case platform::varDate:
            duk_push_number(ctx, value.DateValue());
            CallHelper(ctx, engine, "dateFromOle", 1);
            return;
        case platform::varOleStr:
        case platform::varString:
            PushText(ctx, value.StringValue());
            return;
        case platform::varError:
            if (value.ErrorValue() == platform::kDispParamNotFound) {
                duk_push_undefined(ctx);
            } else {
                duk_push_int(ctx, value.ErrorValue());
            }
            return;
        case platform::varBoolean:
            duk_push_boolean(ctx, value.BooleanValue());
            return;
        case platform::varByte:
            duk_push_uint(ctx, value.ByteValue());
            return;
        case platform::varDispatch:
        case platform::varUnknown:
            PushObject(ctx, engine, value.ObjectValue());
            return;
        default:
            // Empty and types without a case still push a value, since callers such as
            // PushDimension store whatever is on top.
            duk_push_undefined(ctx);
            return;
    }
}

Variant NumberToVariant(double number) {
    // In range first, so that the cast is defined; NaN fails both tests, -0 becomes 0.
    if (number >= -2147483648.0 && number <= 2147483647.0) {
        const auto whole = static_cast<std::int32_t>(number);
        // 3.0 survives the round trip and becomes Integer 3, while 2.5 truncates to 2 and stays
        // Double. 2147483648.0 is out of range and stays Double too.
        if (whole == number) return Variant(whole);
    }
    return Variant(number);
}

ObjectKind KindOf(duk_context* ctx, JsEngine& engine, duk_idx_t index) {
    // The helper consumes its argument, so it gets a copy. If it fails, the value is treated as a
    // plain object and handed out as a dispatch object.
    duk_dup(ctx, index);
    ObjectKind kind = ObjectKind::Object;
    if (CallHelper(ctx, engine, "kind", 1)) kind = static_cast<ObjectKind>(duk_get_int(ctx, -1));
    duk_pop(ctx);
    return kind;
}

Variant ToVariantAt(duk_context* ctx, JsEngine& engine, duk_idx_t index, int depth);

// The value the helper leaves on top, converted and popped; Empty when it raised.
Variant HelperResult(duk_context* ctx, JsEngine& engine, std::string_view helper, duk_idx_t index,
                     int depth) {
    duk_dup(ctx, index);
    Variant result;
    // The extra level makes a reference object that leads back to itself end at kMaxNesting
    // instead of recursing without limit.
    if (CallHelper(ctx, engine, helper, 1)) result = ToVariantAt(ctx, engine, -1, depth + 1);
    duk_pop(ctx);
    return result;
}

Variant ArrayToVariant(duk_context* ctx, JsEngine& engine, duk_idx_t index, int depth) {
    duk_dup(ctx, index);
    // The helper does the reading of the script's array, so an error raised there arrives as a
    // failed call and the array converts to Empty.
    if (!CallHelper(ctx, engine, "arrayCopy", 1)) {
        duk_pop(ctx);
        return Variant();
    }
    // The copy is a dense array of data properties made by the helper: reading it cannot raise.
    auto count = static_cast<duk_uarridx_t>(duk_get_length(ctx, -1));
    std::vector<Variant> elements;
    elements.reserve(count);
    for (duk_uarridx_t i = 0; i < count; ++i) {
        duk_get_prop_index(ctx, -1, i);
        elements.push_back(ToVariantAt(ctx, engine, -1, depth + 1));
        duk_pop(ctx);
    }
    duk_pop(ctx);
    return platform::VarArrayOf(elements);
}

Variant ObjectToVariant(duk_context* ctx, JsEngine& engine, duk_idx_t index, int depth) {
    // Native objects are recognised before the kind helper is asked, so the host gets back its own
    // object and not a dispatch wrapper around it.
    if (const NativeObjects::Holder* holder = engine.Natives().Find(ctx, index)) {
        return holder->Dispatch != nullptr ? Variant::FromDispatch(holder->Object)
                                           : Variant::FromUnknown(holder->Object);
    }
    switch (KindOf(ctx, engine, index)) {
        case ObjectKind::Array:
            return ArrayToVariant(ctx, engine, index, depth);
        case ObjectKind::Date: {
            // A whole number of days arrives as Integer and others as Double, so both are
            // accepted. An answer that is not numeric gives day 0.
            Variant days = HelperResult(ctx, engine, "dateToOle", index, depth);
            return Variant::FromDate(platform::VarIsNumeric(days) ? platform::VarToDouble(days)
                                                                  : 0.0);
        }
        case ObjectKind::Reference:
            return HelperResult(ctx, engine, "unref", index, depth);
        case ObjectKind::Object:
        case ObjectKind::Function:
            break;
    }
    // The engine keeps the object alive after its stack slot is gone. Each conversion makes a new
    // dispatch object with its own ids, even for the same script object.
    return Variant::FromDispatch(JsObjectDispatch::Hold(ctx, engine, index));
}

Variant ToVariantAt(duk_context* ctx, JsEngine& engine, duk_idx_t index, int depth) {
    if (depth > kMaxNesting) throw EScriptError("Arrays are nested too deeply");
    ReserveStack(ctx, 4);
    // A negative index would name another slot as soon as the code below pushes something.
    index = duk_normalize_index(ctx, index);
    switch (duk_get_type(ctx, index)) {
        case DUK_TYPE_NULL:
            return Variant::Null();
        case DUK_TYPE_BOOLEAN:
            return Variant(static_cast<bool>(duk_get_boolean(ctx, index)));
        case DUK_TYPE_NUMBER:
            return NumberToVariant(duk_get_number(ctx, index));
        case DUK_TYPE_STRING: {
            duk_size_t length = 0;
            const char* text = duk_get_lstring(ctx, index, &length);
            return Variant::FromOleStr(FromDukText(std::string_view(text, length)));
        }
        // Duktape gives light functions and plain buffers types of their own, though scripts use
        // them like objects.
        case DUK_TYPE_OBJECT:
        case DUK_TYPE_LIGHTFUNC:
        case DUK_TYPE_BUFFER:
            return ObjectToVariant(ctx, engine, index, depth);
        default:
            return Variant();
    }
}

}  // namespace

void PushVariant(duk_context* ctx, JsEngine& engine, const Variant& value) {
    PushVariantAt(ctx, engine, value, 0);
}

Variant ToVariant(duk_context* ctx, JsEngine& engine, duk_idx_t index) {
    return ToVariantAt(ctx, engine, index, 0);
}

// A reference object is known by its direct prototype being the engine's referencePrototype. An
// object without a prototype pushes undefined, so there are two values to pop either way.
bool IsReference(duk_context* ctx, JsEngine& engine, duk_idx_t index) {
    if (!duk_is_object(ctx, index) || engine.Natives().Find(ctx, index) != nullptr) return false;
    duk_get_prototype(ctx, index);
    engine.PushHelper(ctx, "referencePrototype");
    bool reference = duk_samevalue(ctx, -1, -2) != 0;
    duk_pop_2(ctx);
    return reference;
}

NativeArgs::NativeArgs(duk_context* ctx, JsEngine& engine, duk_idx_t first, duk_idx_t count)
    : ctx_(ctx), engine_(engine), spills_(static_cast<std::size_t>(count) > kInlineCount) {
    if (spills_) spilled_.reserve(static_cast<std::size_t>(count));
    // Made absolute because the checks and conversions in the loop push values of their own.
    first = duk_normalize_index(ctx, first);
    for (duk_idx_t i = 0; i < count; ++i) {
        // Dispatch order is last first: with first 2 and count 3, the loop reads slots 4, 3 and 2.
        duk_idx_t scriptIndex = first + count - 1 - i;
        // Numbers, the most common arguments, need none of the checks an object needs.
        if (duk_get_type(ctx, scriptIndex) == DUK_TYPE_NUMBER) {
            Add(NumberToVariant(duk_get_number(ctx, scriptIndex)));
        } else if (IsReference(ctx, engine, scriptIndex)) {
            if (!references_) {
                references_ = std::make_unique<References>();
                references_->Copies.resize(static_cast<std::size_t>(count));
            }
            auto arg = static_cast<std::size_t>(i);
            // The copy sits at the argument's place in dispatch order. Slots of arguments that are
            // not references stay Empty and unused.
            Variant& copy = references_->Copies[arg];
            copy = ToVariant(ctx, engine, scriptIndex);
            Add(Variant::ByRef(&copy));
            references_->Written.push_back({arg, scriptIndex});
        } else {
            Add(ToVariant(ctx, engine, scriptIndex));
        }
    }
    // Taken after the last Add, because the span fixes its length here.
    values_ = spills_ ? std::span<Variant>(spilled_) : inline_.Values();
}

NativeArgs::InlineValues::~InlineValues() {
    // Only the values actually added are destroyed. This also holds when a conversion throws
    // partway through the NativeArgs constructor.
    std::destroy_n(std::launder(reinterpret_cast<Variant*>(bytes_)), count_);
}

void NativeArgs::WriteBack() {
    if (!references_) return;
    for (const References::Argument& written : references_->Written) {
        // setRef takes the reference object and its new value. Its result or error is popped, so
        // one failing reference does not keep the later ones from being written.
        duk_dup(ctx_, written.ScriptIndex);
        PushVariant(ctx_, engine_, references_->Copies[written.Arg]);
        CallHelper(ctx_, engine_, "setRef", 2);
        duk_pop(ctx_);
    }
}

}  // namespace koralind::script::javascript
