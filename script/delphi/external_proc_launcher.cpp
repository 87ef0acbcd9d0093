/*
 * Calls a native routine through libffi from a declaration written in Pascal. The constructor
 * parses the declaration, refuses types that cannot travel and prepares the call description once;
 * Call then reuses it with fresh storage each time. Every argument is converted into a slot of a
 * CallFrame, the routine runs on the addresses of those slots, and var and out slots are converted
 * back into the script's values. The type list built in the constructor and the slots added in
 * Call must agree in order and in being by value or by address, or the routine would read the
 * wrong bytes.
 */
#include "script/delphi/external_proc_launcher.h"

#include <cstdint>
#include <cstring>
#include <deque>
#include <string>
#include <utility>

#include "platform/variant_convert.h"
#include "script/script_error.h"
#include "script/unicode_text.h"

namespace koralind::script::delphi {

using platform::Variant;

namespace {

// The default covers the two text kinds and Pointer. It also catches the kinds that
// RefuseUnpassable stops before this function is asked.
ffi_type* FfiTypeOf(ExternalKind kind) {
    switch (kind) {
        case ExternalKind::UInt8:
        case ExternalKind::Boolean:
        case ExternalKind::Enumeration:
            return &ffi_type_uint8;
        case ExternalKind::Int8:
        case ExternalKind::AnsiChar:
            return &ffi_type_sint8;
        case ExternalKind::UInt16:
        case ExternalKind::WideChar:
            return &ffi_type_uint16;
        case ExternalKind::Int16:
            return &ffi_type_sint16;
        case ExternalKind::Int32:
        case ExternalKind::Bool32:
            return &ffi_type_sint32;
        case ExternalKind::UInt32:
        case ExternalKind::Set:
            return &ffi_type_uint32;
        case ExternalKind::Int64:
        case ExternalKind::Currency:
            return &ffi_type_sint64;
        case ExternalKind::Single:
            return &ffi_type_float;
        case ExternalKind::Double:
            return &ffi_type_double;
        case ExternalKind::Extended:
            return &ffi_type_longdouble;
        default:
            return &ffi_type_pointer;
    }
}

// The constructor and CallFrame::Add both decide through this function. If they differed, libffi
// would take a value for an address or the reverse.
bool PassedByAddress(const ExternalParam& param) {
    return (param.Flags & (kParamByAddress | kParamOut | kParamConst)) != 0 ||
           param.Type.Kind == ExternalKind::Untyped;
}

// A const parameter also goes by address, but its copy is not read back, so whatever the routine
// does to it never reaches the script.
bool WrittenBack(const ExternalParam& param) {
    return (param.Flags & (kParamByAddress | kParamOut)) != 0;
}

// One argument's native value, kept where libffi reads it until the call returns.
union NativeValue {
    std::int64_t integer;
    std::uint64_t unsignedInteger;
    float single;
    double real;
    long double extended;
    const void* pointer;
};

// The storage of one call's arguments: values, the copies of texts, and the addresses libffi
// takes. A deque, so that values never move once their address is taken.
class CallFrame {
public:
    // The value the routine reads (by address for a parameter passed so).
    NativeValue& Add(const ExternalParam& param, const Variant& argument) {
        // Each argument has its own slot, and a by-address argument has a second one for the
        // pointer to the first.
        NativeValue& value = values_.emplace_back();
        // Fill returns early for nil, and the narrow kinds write just one or two bytes, so the
        // slot must start as zero.
        value.unsignedInteger = 0;
        Fill(param.Type, platform::GetRefVariant(argument), value);
        if (PassedByAddress(param)) {
            // libffi wants the address of each argument, and here the argument is itself an
            // address. The pointer therefore needs a slot of its own that lives until the call is
            // over.
            NativeValue& address = values_.emplace_back();
            address.pointer = &value;
            addresses_.push_back(&address);
        } else {
            addresses_.push_back(&value);
        }
        // Returns the value's slot even when the routine got its address, because Call reads the
        // changed value from there afterwards.
        return value;
    }
    // Must come before the first Add, since the constructor puts the self pointer at the head of
    // the argument types.
    void AddNilSelf() {
        NativeValue& value = values_.emplace_back();
        value.pointer = nullptr;
        addresses_.push_back(&value);
    }
    // Take this after the last argument is added: a further one may move the vector's storage.
    void** Addresses() { return addresses_.data(); }

private:
    void Fill(const ExternalType& type, const Variant& argument, NativeValue& value) {
        switch (type.Kind) {
            case ExternalKind::PChar:
                if (platform::VarIsNull(argument)) return;
                // The deque also matters for texts. A short std::string may keep its characters
                // inside the object, so moving it would leave the pointer dangling.
                value.pointer = texts_.emplace_back(platform::VarToStr(argument)).c_str();
                return;
            case ExternalKind::PWideChar:
                if (platform::VarIsNull(argument)) return;
                value.pointer =
                    wideTexts_.emplace_back(Utf8ToUtf16(platform::VarToStr(argument))).c_str();
                return;
            case ExternalKind::Pointer:
                // Null, an empty Variant and 0 all leave the zeroed slot as it is, which is nil.
                if (platform::VarIsNull(argument) || platform::VarIsEmpty(argument) ||
                    platform::VarToInteger(argument) == 0) {
                    return;
                }
                throw EScriptError("Pointer parameters of external routines take nil only");
            case ExternalKind::AnsiChar:
            case ExternalKind::WideChar:
                if (platform::VarType(argument) == platform::varString ||
                    platform::VarType(argument) == platform::varOleStr) {
                    const std::u16string text = Utf8ToUtf16(platform::VarToStr(argument));
                    // An empty text gives the character 0, and "A" gives 65.
                    value.unsignedInteger = text.empty() ? 0 : text[0];
                    return;
                }
                value.integer = platform::VarToInteger(argument);
                return;
            case ExternalKind::Boolean:
            case ExternalKind::Bool32:
                value.integer = platform::VarToBoolean(argument) ? 1 : 0;
                return;
            case ExternalKind::Int64:
                // Goes through a double because a script holds whole numbers beyond 32 bits as
                // Double; these are exact up to 2^53.
                value.integer = static_cast<std::int64_t>(platform::VarToDouble(argument));
                return;
            case ExternalKind::Currency:
                value.integer = platform::VarToCurrency(argument);
                return;
            case ExternalKind::Single:
                value.single = platform::VarToSingle(argument);
                return;
            case ExternalKind::Double:
                value.real = platform::VarToDouble(argument);
                return;
            case ExternalKind::Extended:
                value.extended = platform::VarToDouble(argument);
                return;
            case ExternalKind::UInt32:
            case ExternalKind::Set:
                // The step through 64 bits lets both spellings of a high value work: the Double
                // 4294967295 and the Integer -1 both become FFFFFFFF.
                value.unsignedInteger = static_cast<std::uint32_t>(
                    static_cast<std::int64_t>(platform::VarToDouble(argument)));
                return;
            default:
                // The narrower integers: libffi reads the bytes of their own width.
                fillNarrow(type.Kind, platform::VarToInteger(argument), value);
                return;
        }
    }

    // Keeps the low bits without a range check, so 300 for a Byte arrives as 44. The copy goes to
    // the start of the slot, which is where libffi reads a value of that width.
    static void fillNarrow(ExternalKind kind, std::int32_t number, NativeValue& value) {
        switch (kind) {
            case ExternalKind::UInt8:
            case ExternalKind::Enumeration: {
                const auto narrow = static_cast<std::uint8_t>(number);
                std::memcpy(&value, &narrow, sizeof narrow);
                return;
            }
            case ExternalKind::Int8: {
                const auto narrow = static_cast<std::int8_t>(number);
                std::memcpy(&value, &narrow, sizeof narrow);
                return;
            }
            case ExternalKind::UInt16: {
                const auto narrow = static_cast<std::uint16_t>(number);
                std::memcpy(&value, &narrow, sizeof narrow);
                return;
            }
            case ExternalKind::Int16: {
                const auto narrow = static_cast<std::int16_t>(number);
                std::memcpy(&value, &narrow, sizeof narrow);
                return;
            }
            // Int32 and Untyped end here with all four bytes, which is why Call reads an untyped
            // parameter back as Int32.
            default: {
                std::memcpy(&value, &number, sizeof number);
                return;
            }
        }
    }

    // The entries of addresses_ and the pointers held in values_ lead into these containers, so
    // the frame has to outlive the call.
    std::deque<NativeValue> values_;
    std::deque<std::string> texts_;
    std::deque<std::u16string> wideTexts_;
    std::vector<void*> addresses_;
};

// A whole number as the Variant scripts get: Integer when it fits, else Double.
Variant WholeNumber(std::int64_t number) {
    // 3000000000 exceeds INT32_MAX and becomes a Double, which holds whole numbers exactly up to
    // 2^53.
    if (number >= INT32_MIN && number <= INT32_MAX)
        return Variant(static_cast<std::int32_t>(number));
    return Variant(static_cast<double>(number));
}

// Serves both function results and written-back copies. The two may differ above the type's own
// width, so the narrow cases first cast down to that width: an Int8 of -1 sits in a copy as FF
// with zeros above it, and the cast to int8_t restores -1.
Variant ResultOf(ExternalKind kind, const NativeValue& raw) {
    // libffi widens integral results of less than a register to a whole ffi_arg.
    const auto word = static_cast<ffi_arg>(raw.unsignedInteger);
    const auto signedWord = static_cast<ffi_sarg>(raw.unsignedInteger);
    switch (kind) {
        case ExternalKind::PChar:
            // The text is copied into the Variant, so the script's value does not depend on the
            // routine's memory, and nil reads as an empty text. The routine's pointer is not
            // freed.
            return Variant(raw.pointer == nullptr
                               ? std::string()
                               : std::string(static_cast<const char*>(raw.pointer)));
        case ExternalKind::PWideChar:
            return Variant(raw.pointer == nullptr
                               ? std::string()
                               : Utf16ToUtf8(static_cast<const char16_t*>(raw.pointer)));
        case ExternalKind::UInt8:
        case ExternalKind::Enumeration:
            return Variant::FromByte(static_cast<std::uint8_t>(word));
        case ExternalKind::Boolean:
            return Variant(static_cast<std::uint8_t>(word) != 0);
        case ExternalKind::Bool32:
            return Variant(static_cast<std::int32_t>(signedWord) != 0);
        case ExternalKind::Int8:
            return Variant(static_cast<std::int32_t>(static_cast<std::int8_t>(signedWord)));
        case ExternalKind::Int16:
            return Variant::FromSmallint(static_cast<std::int16_t>(signedWord));
        case ExternalKind::UInt16:
        case ExternalKind::WideChar:
            return Variant(static_cast<std::int32_t>(static_cast<std::uint16_t>(word)));
        case ExternalKind::AnsiChar:
            return Variant(std::string(1, static_cast<char>(word)));
        case ExternalKind::Int32:
            return Variant(static_cast<std::int32_t>(signedWord));
        case ExternalKind::UInt32:
        case ExternalKind::Set:
            return WholeNumber(static_cast<std::uint32_t>(word));
        case ExternalKind::Int64:
            return WholeNumber(raw.integer);
        case ExternalKind::Currency:
            return Variant::FromCurrency(raw.integer);
        case ExternalKind::Single:
            return Variant(static_cast<double>(raw.single));
        case ExternalKind::Double:
            return Variant(raw.real);
        case ExternalKind::Extended:
            return Variant(static_cast<double>(raw.extended));
        // A var or out parameter of type Pointer ends here, so the script gets a default Variant
        // instead of an address.
        default:
            return Variant();
    }
}

void RefuseUnpassable(const ExternalType& type) {
    if (!IsPassable(type.Kind)) {
        throw EScriptError("External routines cannot take values of type " +
                           std::string(type.Name));
    }
}

}  // namespace

TQXExternalProcLauncher::TQXExternalProcLauncher(ExternalRoutineAddress routine,
                                                 std::string_view declaration)
    : address_(routine.Address),
      library_(std::move(routine.Library)),
      declaration_(ParseExternalDeclaration(declaration)) {
    // Self first, then the parameters as declared: the same order in which Call fills the frame.
    // The declared calling convention plays no part in it.
    if (declaration_.IsMethod) argumentTypes_.push_back(&ffi_type_pointer);
    for (const ExternalParam& param : declaration_.Params) {
        RefuseUnpassable(param.Type);
        argumentTypes_.push_back(PassedByAddress(param) ? &ffi_type_pointer
                                                        : FfiTypeOf(param.Type.Kind));
    }
    ffi_type* result = &ffi_type_void;
    if (declaration_.IsFunction) {
        RefuseUnpassable(declaration_.Result);
        // IsPassable accepts Pointer because nil can be passed in, so returning one needs a
        // refusal of its own.
        if (declaration_.Result.Kind == ExternalKind::Pointer) {
            throw EScriptError("External routines cannot return values of type Pointer");
        }
        result = FfiTypeOf(declaration_.Result.Kind);
    }
    // The prepared cif_ keeps the pointer to argumentTypes_'s storage instead of a copy, so the
    // vector must not change once this has run.
    if (ffi_prep_cif(&cif_, FFI_DEFAULT_ABI, static_cast<unsigned>(argumentTypes_.size()), result,
                     argumentTypes_.data()) != FFI_OK) {
        throw EScriptError("The external routine's declaration cannot be called");
    }
}

Variant TQXExternalProcLauncher::Call(std::vector<Variant>& args) {
    // Checked first because the loops below index args by the number of declared parameters.
    if (args.size() != declaration_.Params.size()) RaiseBadParamCount();
    CallFrame frame;
    if (declaration_.IsMethod) frame.AddNilSelf();
    std::vector<NativeValue*> values;
    for (std::size_t k = 0; k < declaration_.Params.size(); ++k) {
        // The arguments come last first: with three of them, parameter 0 reads args[2] and
        // parameter 2 reads args[0]. A conversion that throws here does so before the routine has
        // run.
        values.push_back(&frame.Add(declaration_.Params[k], args[args.size() - 1 - k]));
    }
    // The union is large enough for a widened ffi_arg as well as for a long double, so libffi can
    // store every declared result type in it.
    NativeValue result{};
    result.unsignedInteger = 0;
    ffi_call(&cif_, reinterpret_cast<void (*)()>(address_), &result, frame.Addresses());
    for (std::size_t k = 0; k < declaration_.Params.size(); ++k) {
        const ExternalParam& param = declaration_.Params[k];
        if (!WrittenBack(param)) continue;
        // The copy holds exactly the type's bytes: read back as the result of that type is.
        const ExternalKind kind =
            param.Type.Kind == ExternalKind::Untyped ? ExternalKind::Int32 : param.Type.Kind;
        // Uses the same reversed index as above, so each value returns to the argument it came
        // from.
        platform::GetRefVariant(args[args.size() - 1 - k]) = ResultOf(kind, *values[k]);
    }
    return declaration_.IsFunction ? ResultOf(declaration_.Result.Kind, result) : Variant();
}

}  // namespace koralind::script::delphi
