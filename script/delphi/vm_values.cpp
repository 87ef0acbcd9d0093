/*
 * Carries out operators, comparisons and indexing on cells that hold more than plain integers.
 * Operands are followed through references with Deref and passed to the platform's Variant
 * functions by way of CellOperand, after shortcuts for cases such as two Booleans, two Doubles or
 * two texts of one kind. IndexRead and IndexStore try the container as a compact array, a Variant
 * array, a dispatch object and last as text; the order matters, because the text branch takes
 * whatever is left.
 */
#include "script/delphi/vm_values.h"

#include <cstdint>
#include <string>
#include <vector>

#include "platform/variant_array.h"
#include "platform/variant_compare.h"
#include "platform/variant_convert.h"
#include "platform/variant_logic.h"
#include "platform/variant_ops.h"
#include "script/delphi/compact_array.h"
#include "script/delphi/errors.h"
#include "script/delphi/opcodes.h"

namespace koralind::script::delphi {

using platform::Variant;

namespace {

bool BothBoolean(const Cell& a, const Cell& b) {
    return Deref(a).IsBoolean() && Deref(b).IsBoolean();
}

// Byte offsets of the index-th character (from 1) of UTF-8 text and of the one after it; false
// when the text has no such character.
bool Utf8CharRange(const std::string& text, std::int32_t index, std::size_t& begin,
                   std::size_t& end) {
    // Characters count from 1, so 0 and negative indexes find nothing; begin and end are then left
    // untouched.
    if (index < 1) return false;
    std::size_t position = 0;
    for (std::int32_t k = 1; position < text.size(); ++k) {
        std::size_t next = position + 1;
        // Bytes of the form 10xxxxxx continue a character, and the size test stops a cut-off
        // sequence at the end of the text. In "aéb" (bytes 61 C3 A9 62) character 2 starts at 1,
        // next moves from 2 to 3, and the range is 1 to 3.
        while (next < text.size() && (static_cast<unsigned char>(text[next]) & 0xC0) == 0x80) {
            ++next;
        }
        if (k == index) {
            begin = position;
            end = next;
            return true;
        }
        position = next;
    }
    return false;
}

std::string FirstUtf8Char(const std::string& text) {
    std::size_t begin = 0;
    std::size_t end = 0;
    // The first character begins at offset 0, so its end is also its length; empty text gives an
    // empty result.
    return Utf8CharRange(text, 1, begin, end) ? text.substr(0, end) : std::string();
}

std::int32_t IndexValue(const Cell* index) {
    const Cell& value = Deref(*index);
    if (value.IsInteger()) return value.Integer();
    // An index that is no integer is converted by the platform's rules, which may raise.
    return platform::VarToInteger(*CellOperand(value));
}

// Index values of an element access, without a heap allocation for the usual few dimensions.
class IndexList {
public:
    explicit IndexList(std::span<const Cell* const> indexes) {
        if (indexes.size() > kInline) heap_.resize(indexes.size());
        // heap_ is filled only for more than eight indexes, so its being empty tells that the
        // inline buffer is in use.
        std::int32_t* out = heap_.empty() ? inline_ : heap_.data();
        for (std::size_t k = 0; k < indexes.size(); ++k) out[k] = IndexValue(indexes[k]);
        view_ = std::span<const std::int32_t>(out, indexes.size());
    }
    std::span<const std::int32_t> View() const { return view_; }

private:
    static constexpr std::size_t kInline = 8;
    std::int32_t inline_[kInline] = {};
    std::vector<std::int32_t> heap_;
    // Points into this object's own buffer or its heap block, so a list is used where it was
    // built: a copy would still view the original.
    std::span<const std::int32_t> view_;
};

// container[indexes] := value for an array of Variants or of one element type.
void StoreArrayElement(Cell& container, std::span<const std::int32_t> indexes, const Cell& value) {
    platform::VariantArray& array = container.MutableBoxed().ArrayValue();
    // Elements that are Variants are written in place through a reference; an array of one element
    // type takes the value through Put.
    if (array.ElementType() == platform::varVariant) {
        value.StoreInto(array.ElementRef(indexes));
    } else {
        CellOperand element(value);
        array.Put(indexes, *element);
    }
}

void InvokeDefault(IDispatch& object, std::uint16_t flags, std::vector<Variant>& args,
                   Variant* result) {
    ExcepInfo info;
    // args must already be in dispatch order. A failing status becomes a script error, with the
    // object's own description when it gave one; positive codes such as S_FALSE count as success.
    const HRESULT status = object.Invoke(DISPID_VALUE, flags, args, result, &info);
    if (Failed(status)) {
        RaiseScriptError(info.bstrDescription.empty() ? "Invalid variant operation"
                                                      : info.bstrDescription);
    }
}

}  // namespace

namespace {

bool IsText(const Cell& cell) {
    return cell.IsBoxed() && (cell.Boxed().VarType() == platform::varString ||
                              cell.Boxed().VarType() == platform::varOleStr);
}

// s := s + t on two texts of one kind appends to s where it is, instead of copying s: building a
// text piece by piece stays linear.
bool AppendInPlace(Cell& a, const Cell& b) {
    const Cell& tail = Deref(b);
    // a is tested as it stands, while b may be a reference. Texts of two kinds are left to VarAdd,
    // which settles the kind of the result.
    if (!IsText(a) || !IsText(tail) || a.Boxed().VarType() != tail.Boxed().VarType()) return false;
    // The box is the cell's own, and the text inside it is no constant object.
    auto& text = const_cast<std::string&>(a.Boxed().StringValue());
    // When b leads back to a, as in s + s, a copy is appended, so that the source stays fixed
    // while the text grows: "ab" becomes "abab".
    if (&tail == &a) {
        text += std::string(text);
    } else {
        text += tail.Boxed().StringValue();
    }
    return true;
}

}  // namespace

void VariantBinary(std::int32_t opcode, Cell& a, const Cell& b) {
    if ((opcode == opAdd || opcode == opAddTo) && AppendInPlace(a, b)) return;
    if ((opcode == opOr || opcode == opXor || opcode == opAnd) && BothBoolean(a, b)) {
        // Both values are read before a is written, since b may refer to a.
        const bool x = Deref(a).Boolean();
        const bool y = Deref(b).Boolean();
        a.SetBoolean(opcode == opOr ? (x || y) : opcode == opXor ? (x != y) : (x && y));
        return;
    }
    // The result is built apart from a and stored once the inner block has ended the operands made
    // from a and b. If an operation raises, a keeps its old value.
    Variant result;
    {
        CellOperand x(a);
        CellOperand y(b);
        switch (opcode) {
            case opAdd:
            case opAddTo:
                result = platform::VarAdd(*x, *y);
                break;
            case opSub:
            case opSubFrom:
                result = platform::VarSub(*x, *y);
                break;
            case opMul:
                result = platform::VarMul(*x, *y);
                break;
            case opIntDiv:
                result = platform::VarIntDiv(*x, *y);
                break;
            case opMod:
                result = platform::VarMod(*x, *y);
                break;
            case opShl:
                result = platform::VarShl(*x, *y);
                break;
            case opShr:
                result = platform::VarShr(*x, *y);
                break;
            case opOr:
                result = platform::VarOr(*x, *y);
                break;
            case opXor:
                result = platform::VarXor(*x, *y);
                break;
            case opAnd:
                result = platform::VarAnd(*x, *y);
                break;
            case opDivide:
                result = platform::VarDiv(*x, *y);
                break;
            default:
                // Comparisons, skips and opNot have no case here and raise.
                RaiseScriptError("Invalid operation code");
        }
    }
    a.SetVariant(std::move(result));
}

void VariantUnary(std::int32_t opcode, Cell& a) {
    const Cell& value = Deref(a);
    if (opcode == opNot && value.IsBoolean()) {
        a.SetBoolean(!value.Boolean());
        return;
    }
    Variant result;
    {
        CellOperand x(a);
        // Whatever is not opNot is taken as negation, so callers may pass only opNeg or opNot.
        result = opcode == opNot ? platform::VarNot(*x) : platform::VarNeg(*x);
    }
    a.SetVariant(std::move(result));
}

bool VariantRelation(Relation relation, const Cell& a, const Cell& b) {
    using platform::TVariantRelationship;
    const Cell& x = Deref(a);
    const Cell& y = Deref(b);
    // Two Doubles are compared directly, without going through Variant operands; a NaN on either
    // side makes all four relations False.
    if (x.kind() == Cell::Kind::Double && y.kind() == Cell::Kind::Double) {
        switch (relation) {
            case Relation::Ge:
                return x.Double() >= y.Double();
            case Relation::Le:
                return x.Double() <= y.Double();
            case Relation::Gt:
                return x.Double() > y.Double();
            case Relation::Lt:
                return x.Double() < y.Double();
        }
    }
    const TVariantRelationship outcome =
        platform::VarCompareValue(*CellOperand(x), *CellOperand(y));
    // An outcome that is neither equal, less nor greater makes every relation False, so a >= b and
    // a < b can both fail.
    switch (relation) {
        case Relation::Ge:
            return outcome == TVariantRelationship::vrEqual ||
                   outcome == TVariantRelationship::vrGreaterThan;
        case Relation::Le:
            return outcome == TVariantRelationship::vrEqual ||
                   outcome == TVariantRelationship::vrLessThan;
        case Relation::Gt:
            return outcome == TVariantRelationship::vrGreaterThan;
        case Relation::Lt:
            return outcome == TVariantRelationship::vrLessThan;
    }
    return false;
}

bool EqualByRule(const Cell& a, const Cell& b, const DelphiHost* host) {
    using namespace platform;
    const Cell& x = Deref(a);
    const Cell& y = Deref(b);
    if (x.IsInteger() && y.IsInteger()) return x.Integer() == y.Integer();
    const TVarType tx = x.VarType();
    const TVarType ty = y.VarType();
    // Two different dispatch objects are equal when the host finds the same native object behind
    // both. Without a host, or when there is no native object, the interface pointers decide
    // below.
    if (tx == varDispatch && ty == varDispatch && host != nullptr) {
        const void* ox = host->NativeObjectOf(x.Boxed().ObjectValue());
        if (ox != nullptr && ox == host->NativeObjectOf(y.Boxed().ObjectValue())) return true;
    }
    const auto keyed = [](TVarType type) {
        return type == varEmpty || type == varNull || type == varSmallint || type == varInteger ||
               type == varDispatch;
    };
    // One operand outside the keyed types is enough to use the Variant comparison, as for an
    // Integer against a Double.
    if (!keyed(tx) || !keyed(ty)) {
        return VarCompareValue(*CellOperand(x), *CellOperand(y)) == TVariantRelationship::vrEqual;
    }
    // Empty equals only Empty, so it is settled before the keys, where it has no case of its own.
    if (tx == varEmpty || ty == varEmpty) return tx == ty;
    // The key is 64 bits wide so that a pointer keeps its full value beside a sign-extended
    // integer. Null and a nil object both give 0, so Null = 0, Null = nil and nil = 0 are all
    // True.
    const auto key = [](const Cell& cell, TVarType type) -> std::int64_t {
        switch (type) {
            case varNull:
                return 0;
            case varInteger:
                return cell.Integer();
            case varSmallint:
                return cell.Boxed().SmallintValue();
            default:  // varDispatch: the interface pointer; nil is 0
                return static_cast<std::int64_t>(
                    reinterpret_cast<std::uintptr_t>(cell.Boxed().ObjectValue().get()));
        }
    };
    return key(x, tx) == key(y, ty);
}

std::int32_t IntegerDiv(std::int32_t a, std::int32_t b) {
    if (b == 0 || (b == -1 && a == INT32_MIN)) {
        platform::RaiseVariantError(platform::VariantErrorKind::DivisionByZero);
    }
    // Truncates toward zero: -7 div 2 gives -3.
    return a / b;
}

std::int32_t IntegerMod(std::int32_t a, std::int32_t b) {
    // The remainder of -2147483648 by -1 would be 0, but C++ leaves it undefined because the
    // quotient does not fit.
    if (b == 0 || (b == -1 && a == INT32_MIN)) {
        platform::RaiseVariantError(platform::VariantErrorKind::DivisionByZero);
    }
    // The remainder takes the sign of a: -7 mod 2 gives -1, and 7 mod -2 gives 1.
    return a % b;
}

std::shared_ptr<IDispatch> DispatchOf(const Cell& value) {
    const Cell& cell = Deref(value);
    if (!cell.IsBoxed() || !platform::VarIsObject(cell.Boxed())) return nullptr;
    // Also null for a nil object and for one that is no IDispatch; indexing then goes on to treat
    // the value as text. The shared pointer keeps the object alive during the caller's use of it.
    return std::dynamic_pointer_cast<IDispatch>(cell.Boxed().ObjectValue());
}

void IndexRead(const Cell& container, std::span<const Cell* const> indexes, Cell& target) {
    const Cell& source = Deref(container);
    if (source.IsCompact()) {
        const IndexList at(indexes);
        // A compact array has one dimension, so another number of indexes is a bounds error.
        if (at.View().size() != 1)
            platform::RaiseVariantError(platform::VariantErrorKind::ArrayBounds);
        const CompactArray& array = source.Compact();
        array.Read(array.Offset(at.View()[0]), target);
        return;
    }
    if (source.IsBoxed() && platform::VarIsArray(source.Boxed())) {
        const IndexList at(indexes);
        target.SetVariant(source.Boxed().ArrayValue().At(at.View()));
        return;
    }
    if (auto object = DispatchOf(source)) {
        // From here on the first index is read without a test, so indexes must not be empty.
        std::vector<Variant> args{Deref(*indexes[0]).ToVariant()};
        Variant result;
        InvokeDefault(*object, DISPATCH_PROPERTYGET, args, &result);
        target.SetVariant(std::move(result));
        return;
    }
    // Any other value is indexed as its text: with 123 in the container, index 2 reads "2".
    const std::string text = platform::VarToStr(*CellOperand(source));
    std::size_t begin = 0;
    std::size_t end = 0;
    if (Utf8CharRange(text, IndexValue(indexes[0]), begin, end)) {
        target.SetVariant(Variant(text.substr(begin, end - begin)));
    } else {
        // Reading past either end gives an empty text, whereas IndexStore raises for the same
        // index.
        target.SetVariant(Variant(std::string()));
    }
}

void IndexStore(Cell& container, std::span<const Cell* const> indexes, const Cell& value) {
    Cell& destination = Deref(container);
    if (destination.IsCompact()) {
        const IndexList at(indexes);
        if (at.View().size() == 1) {
            CompactArray& array = destination.MutableCompact();
            // Store answers false for a value it cannot hold, and control then falls through to
            // the expansion.
            if (array.Store(array.Offset(at.View()[0]), Deref(value))) return;
        }
        // A value the compact form cannot hold, or the wrong number of indexes (raised by the
        // Variant array as ever).
        destination.ExpandCompact();
        // The index values were taken out before the expansion, so they still serve here and are
        // not converted twice.
        StoreArrayElement(destination, at.View(), value);
        return;
    }
    if (destination.IsBoxed() && platform::VarIsArray(destination.Boxed())) {
        const IndexList at(indexes);
        StoreArrayElement(destination, at.View(), value);
        return;
    }
    if (auto object = DispatchOf(destination)) {
        // The new value comes first and the index last, as Invoke expects: c[3] := 7 passes 7,
        // then 3.
        std::vector<Variant> args{Deref(value).ToVariant(), Deref(*indexes[0]).ToVariant()};
        InvokeDefault(*object, DISPATCH_PROPERTYPUT, args, nullptr);
        return;
    }
    // A container that is not text becomes text by this store: 123 with "9" put at index 2 ends as
    // the text "193".
    std::string text = platform::VarToStr(*CellOperand(destination));
    std::size_t begin = 0;
    std::size_t end = 0;
    if (!Utf8CharRange(text, IndexValue(indexes[0]), begin, end)) {
        RaiseScriptError("Range check error");
    }
    const std::string replacement = FirstUtf8Char(platform::VarToStr(*CellOperand(value)));
    // An empty value leaves the container unchanged, though the index has already been checked.
    if (replacement.empty()) return;
    // Old and new character may differ in byte length, so the text can grow or shrink: "x" put at
    // index 2 of "aéb" turns four bytes into three.
    text.replace(begin, end - begin, replacement);
    destination.SetVariant(Variant(std::move(text)));
}

}  // namespace koralind::script::delphi
