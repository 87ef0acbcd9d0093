#pragma once

#include <emmintrin.h>

#include <bit>
#include <cstdint>
#include <memory>
#include <utility>

#include "platform/variant.h"

namespace koralind::script::delphi {

class Cell;
class CompactArray;
inline const Cell& Deref(const Cell& cell);

// One Variant cell of the virtual machine: a global, a stack slot or a constant. The simple kinds
// the hot paths work on (Empty, Null, 32-bit integers, Booleans, doubles) are stored in place, so
// that the integer fast path touches no heap; every other value is a platform Variant owned by the
// cell. A Ref cell is a by-reference Variant: it refers to another cell and does not own it (a
// pushed reference, or a reference made for a late-bound argument).
//
// Invariant: a Boxed cell never holds Empty, Null, Integer, Boolean, Double or a reference; those
// are always stored in place, so one kind test tells the fast paths all they need.
//
// A Compact cell holds an array the machine declared, in its compact form (CompactArray); it
// stands for the array of Variants (VarType, ToVariant) and is no Boxed cell, so that every
// reader that looks for a boxed array goes through its own compact path or ExpandCompact.
class Cell {
public:
    // The kinds that own heap memory, and only they, have kHeapKindBit: a stack frame's slots are
    // tested all at once by or-ing their kinds.
    static constexpr std::uint8_t kHeapKindBit = 8;
    enum class Kind : std::uint8_t {
        Empty = 0,
        Null,
        Integer,
        Boolean,
        Double,
        Ref,
        Boxed = kHeapKindBit,
        Compact
    };

    Cell() : kind_(Kind::Empty), bits_(0) {}
    Cell(const Cell& other) { CopyFrom(other); }
    Cell(Cell&& other) noexcept : kind_(other.kind_), bits_(other.bits_) {
        other.kind_ = Kind::Empty;
    }
    Cell& operator=(const Cell& other) {
        if (this != &other) {
            if (OwnsHeap() || other.OwnsHeap()) {
                Cell copy(other);
                Swap(copy);
            } else {
                kind_ = other.kind_;
                bits_ = other.bits_;
            }
        }
        return *this;
    }
    Cell& operator=(Cell&& other) noexcept {
        if (this != &other) {
            Cell taken(std::move(other));
            Swap(taken);
        }
        return *this;
    }
    ~Cell() {
        if (OwnsHeap()) Release();
    }

    static Cell FromInteger(std::int32_t value) {
        Cell cell;
        cell.SetInteger(value);
        return cell;
    }
    static Cell FromVariant(const platform::Variant& value);
    static Cell FromVariant(platform::Variant&& value);
    static Cell FromCompact(std::unique_ptr<CompactArray> array) {
        Cell cell;
        cell.kind_ = Kind::Compact;
        cell.compact_ = array.release();
        return cell;
    }
    static Cell RefTo(Cell* target) {
        Cell cell;
        cell.kind_ = Kind::Ref;
        cell.ref_ = target;
        return cell;
    }

    Kind kind() const { return kind_; }
    bool IsInteger() const { return kind_ == Kind::Integer; }
    bool IsBoolean() const { return kind_ == Kind::Boolean; }
    bool IsRef() const { return kind_ == Kind::Ref; }
    bool IsBoxed() const { return kind_ == Kind::Boxed; }
    bool IsCompact() const { return kind_ == Kind::Compact; }
    // Empty, Null, Integer, Boolean or Double: copied by its bits.
    bool IsSimple() const { return kind_ < Kind::Ref; }
    // Boxed and Compact cells own what their pointer points to; a cell that owns nothing takes a
    // simple value without anything let go (SetIntegerUnboxed, SetBooleanUnboxed).
    bool OwnsHeap() const { return (static_cast<std::uint8_t>(kind_) & kHeapKindBit) != 0; }
    // Whether any of the count cells from first owns heap memory (a Boxed or Compact cell);
    // count is a multiple of 4.
    static bool AnyOwnsHeap(const Cell* first, std::int32_t count) {
        // The cells or-ed whole, 16 bytes at a time: the kinds' bits gather in the low byte.
        const auto* cell = reinterpret_cast<const __m128i*>(first);
        __m128i bits = _mm_setzero_si128();
        for (const auto* end = cell + count; cell != end; cell += 4) {
            bits = _mm_or_si128(bits, _mm_or_si128(_mm_or_si128(_mm_loadu_si128(cell),
                                                                _mm_loadu_si128(cell + 1)),
                                                   _mm_or_si128(_mm_loadu_si128(cell + 2),
                                                                _mm_loadu_si128(cell + 3))));
        }
        return (_mm_cvtsi128_si32(bits) & kHeapKindBit) != 0;
    }
    // Empties count cells from first that own no heap memory (zero bytes are an Empty cell);
    // count is a multiple of 4.
    static void ClearSimple(Cell* first, std::int32_t count) {
        // 16-byte stores: a frame is a few cells, too few for a call of memset. (The empty asm
        // hides the loop's shape from the compiler, which would make it that call.)
        auto* cell = reinterpret_cast<__m128i*>(first);
        for (auto* end = cell + count; cell != end; cell += 4) {
            asm("" : "+r"(cell));
            _mm_storeu_si128(cell, _mm_setzero_si128());
            _mm_storeu_si128(cell + 1, _mm_setzero_si128());
            _mm_storeu_si128(cell + 2, _mm_setzero_si128());
            _mm_storeu_si128(cell + 3, _mm_setzero_si128());
        }
    }

    std::int32_t Integer() const { return i_; }
    // Boolean cells keep True as -1.
    bool Boolean() const { return i_ != 0; }
    double Double() const { return d_; }
    Cell* Target() const { return ref_; }
    const platform::Variant& Boxed() const { return *box_; }
    // For changing a boxed value in place (an element store into an array); the caller keeps the
    // invariant by leaving the value's type as it was.
    platform::Variant& MutableBoxed() { return *box_; }
    const CompactArray& Compact() const { return *compact_; }
    CompactArray& MutableCompact() { return *compact_; }
    // A Compact cell becomes the Boxed cell of the Variant array it stands for (nothing for any
    // other kind): for the uses that need Variant elements.
    void ExpandCompact();

    // The Variant type code the cell stands for; a Ref cell is varByRef | varVariant.
    platform::TVarType VarType() const;

    void Clear() {
        if (OwnsHeap()) Release();
        kind_ = Kind::Empty;
        bits_ = 0;
    }
    void SetInteger(std::int32_t value) {
        if (OwnsHeap()) Release();
        kind_ = Kind::Integer;
        bits_ = IntegerBits(value);
    }
    void SetBoolean(bool value) {
        if (OwnsHeap()) Release();
        kind_ = Kind::Boolean;
        bits_ = IntegerBits(value ? -1 : 0);
    }
    void SetDouble(double value) {
        if (OwnsHeap()) Release();
        kind_ = Kind::Double;
        d_ = value;
    }
    void SetNull() {
        if (OwnsHeap()) Release();
        kind_ = Kind::Null;
        bits_ = 0;
    }
    void SetRef(Cell* target) {
        if (OwnsHeap()) Release();
        kind_ = Kind::Ref;
        ref_ = target;
    }
    // For the fast paths, on a cell known to hold no box.
    void SetIntegerUnboxed(std::int32_t value) {
        kind_ = Kind::Integer;
        bits_ = IntegerBits(value);
    }
    void SetBooleanUnboxed(bool value) {
        kind_ = Kind::Boolean;
        bits_ = IntegerBits(value ? -1 : 0);
    }
    // Takes the value; a by-reference Variant is copied as the value it refers to.
    void SetVariant(platform::Variant&& value) {
        switch (value.VarType()) {
            case platform::varInteger:
                SetInteger(value.IntegerValue());
                return;
            case platform::varBoolean:
                SetBoolean(value.BooleanValue());
                return;
            default:
                TakeOtherVariant(std::move(value));
        }
    }
    void SetVariant(const platform::Variant& value) {
        // The usual results of native calls and element reads, without a call.
        switch (value.VarType()) {
            case platform::varInteger:
                SetInteger(value.IntegerValue());
                return;
            case platform::varBoolean:
                SetBoolean(value.BooleanValue());
                return;
            default:
                SetOtherVariant(value);
        }
    }

    // The cell as a Variant: the value of a Ref cell's target, a copy of the boxed value.
    platform::Variant ToVariant() const;
    // The value (a Ref cell's target's) assigned to target.
    void StoreInto(platform::Variant& target) const {
        const Cell& value = Deref(*this);
        switch (value.kind_) {
            // Built in target's place: a Variant built aside and moved in is read whole right
            // after a part of it was written, which stalls the processor.
            case Kind::Integer:
                std::destroy_at(&target);
                std::construct_at(&target, value.i_);
                return;
            case Kind::Boolean:
                std::destroy_at(&target);
                std::construct_at(&target, value.i_ != 0);
                return;
            case Kind::Boxed:
                target = *value.box_;
                return;
            default:
                target = value.ToVariant();
                return;
        }
    }

    void Swap(Cell& other) noexcept {
        std::swap(kind_, other.kind_);
        std::swap(bits_, other.bits_);
    }

private:
    // An integer as the whole 8 bytes its cell copies: a 4-byte store followed by the 8-byte read
    // of the next copy (a call's result moved to its variable, a loop's counter) stalls store
    // forwarding. i_ reads the low bytes back on this little-endian machine.
    static std::uint64_t IntegerBits(std::int32_t value) {
        static_assert(std::endian::native == std::endian::little);
        return static_cast<std::uint32_t>(value);
    }

    void SetOtherVariant(const platform::Variant& value);
    void TakeOtherVariant(platform::Variant&& value);
    void CopyFrom(const Cell& other);
    void Release();

    Kind kind_;
    union {
        std::int32_t i_;
        double d_;
        Cell* ref_;
        platform::Variant* box_;
        CompactArray* compact_;
        std::uint64_t bits_;
    };
};

static_assert(sizeof(Cell) == 16);

// The cell a value is read from: a Ref cell's target (followed to the end of a chain), the cell
// itself otherwise.
inline const Cell& Deref(const Cell& cell) {
    const Cell* current = &cell;
    while (current->IsRef() && current->Target() != nullptr) current = current->Target();
    return *current;
}
inline Cell& Deref(Cell& cell) {
    Cell* current = &cell;
    while (current->IsRef() && current->Target() != nullptr) current = current->Target();
    return *current;
}

// A Variant view of a cell for the platform's operations: boxed values are lent, not copied.
class CellOperand {
public:
    explicit CellOperand(const Cell& cell) {
        const Cell& value = Deref(cell);
        if (value.IsBoxed()) {
            variant_ = &value.Boxed();
        } else {
            scratch_ = value.ToVariant();
            variant_ = &scratch_;
        }
    }
    CellOperand(const CellOperand&) = delete;
    CellOperand& operator=(const CellOperand&) = delete;

    const platform::Variant& operator*() const { return *variant_; }
    const platform::Variant* operator->() const { return variant_; }

private:
    const platform::Variant* variant_;
    platform::Variant scratch_;
};

}  // namespace koralind::script::delphi
