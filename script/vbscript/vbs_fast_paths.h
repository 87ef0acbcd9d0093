#pragma once

// Helpers the interpreter's files share: the integer and number fast paths beside the variant
// operators, and element indexes without allocation.

#include <array>
#include <cmath>
#include <cstdint>
#include <new>
#include <span>
#include <vector>

#include "platform/variant.h"
#include "platform/variant_compare.h"
#include "platform/variant_convert.h"
#include "script/dispatch.h"
#include "script/vbscript/vbs_ast.h"
#include "script/vbscript/vbs_error.h"

namespace koralind::script::vbscript::fast {

using platform::GetRefVariant;
using platform::TVarType;
using platform::Variant;
using platform::varInteger;
using platform::varSmallint;

// The Variant a slot stands for: itself, or what it refers to. Inline, as every variable access
// goes through it.
inline Variant& Deref(Variant& slot) {
    return slot.VarType() == (platform::varByRef | platform::varVariant) ? GetRefVariant(slot)
                                                                         : slot;
}

inline bool IsObjectType(TVarType type) {
    return type == platform::varDispatch || type == platform::varUnknown;
}

inline constexpr std::uint16_t kGetOrCall = DISPATCH_METHOD | DISPATCH_PROPERTYGET;

inline bool IsSmallInteger(TVarType type) {
    return type == varSmallint || type == varInteger;
}

inline std::int64_t SmallIntegerValue(const Variant& v) {
    return v.VarType() == varSmallint ? v.SmallintValue() : v.IntegerValue();
}

// Integer arithmetic keeps the wider operand's type and widens on overflow, as the variant
// operators do; this is their fast path for the common case.
inline Variant FitInteger(std::int64_t value, bool bothSmall) {
    if (bothSmall && value >= INT16_MIN && value <= INT16_MAX) {
        return Variant::FromSmallint(static_cast<std::int16_t>(value));
    }
    if (value >= INT32_MIN && value <= INT32_MAX) return Variant(static_cast<std::int32_t>(value));
    return Variant(static_cast<double>(value));
}

// Stores an Integer or a Long (small: an Integer) into target, built in place: a Variant built
// aside and moved in is read back whole right after its parts were written, which the processor
// cannot forward from its store buffer, a stall on every store of a loop.
inline void StoreInteger(Variant& target, std::int64_t value, bool small) {
    target.~Variant();
    if (small) {
        new (&target) Variant(Variant::FromSmallint(static_cast<std::int16_t>(value)));
    } else {
        new (&target) Variant(static_cast<std::int32_t>(value));
    }
}

// Doubles beside Doubles, Integers or Longs: the variant operators give a Double; so does this
// fast path, with the same overflow rule (a result that is no longer finite goes the slow way,
// which raises).
inline bool IsFastNumber(TVarType type) {
    return type == platform::varDouble || type == varSmallint || type == varInteger;
}

inline double FastNumber(const Variant& v) {
    if (v.VarType() == platform::varDouble) return v.DoubleValue();
    return static_cast<double>(SmallIntegerValue(v));
}

template <typename T>
inline bool CompareNumbers(Op op, T a, T b) {
    switch (op) {
        case Op::Eq:
            return a == b;
        case Op::Ne:
            return a != b;
        case Op::Lt:
            return a < b;
        case Op::Gt:
            return a > b;
        case Op::Le:
            return a <= b;
        default:
            return a >= b;
    }
}

inline platform::VarCompareOp CompareOp(Op op) {
    using platform::VarCompareOp;
    switch (op) {
        case Op::Eq:
            return VarCompareOp::Equal;
        case Op::Ne:
            return VarCompareOp::NotEqual;
        case Op::Lt:
            return VarCompareOp::Less;
        case Op::Gt:
            return VarCompareOp::Greater;
        case Op::Le:
            return VarCompareOp::LessOrEqual;
        default:
            return VarCompareOp::GreaterOrEqual;
    }
}

inline const platform::VariantObject* ObjectIdentity(const Variant& value) {
    const Variant& v = GetRefVariant(value);
    if (!platform::VarIsObject(v)) RaiseRuntime(kErrObjectRequired);
    return v.ObjectValue().get();
}

// The indexes of an element access, first dimension first, from arguments in dispatch order.
class Indexes {
public:
    explicit Indexes(std::span<Variant> args) {
        std::int32_t* out =
            args.size() <= kInline ? inline_.data() : (large_.resize(args.size()), large_.data());
        for (std::size_t i = 0; i < args.size(); ++i) {
            const Variant& v = GetRefVariant(args[i]);
            out[args.size() - 1 - i] = v.VarType() == varInteger    ? v.IntegerValue()
                                       : v.VarType() == varSmallint ? v.SmallintValue()
                                                                    : platform::VarToInteger(v);
        }
        span_ = {out, args.size()};
    }
    operator std::span<const std::int32_t>() const { return span_; }

private:
    static constexpr std::size_t kInline = 4;
    std::array<std::int32_t, kInline> inline_{};
    std::vector<std::int32_t> large_;
    std::span<const std::int32_t> span_;
};

}  // namespace koralind::script::vbscript::fast
