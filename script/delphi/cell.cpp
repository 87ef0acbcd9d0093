/*
 * Moves values between platform Variants and the machine's cells. Incoming values are sorted by
 * type: simple kinds go into the cell's own 8 bytes, references are replaced by what they refer
 * to, and the rest goes into a heap Variant the cell owns. The payload is a union read according
 * to the kind, so a heap payload has to be freed before another is written over it, and the two
 * must change together.
 */
#include "script/delphi/cell.h"

#include "script/delphi/compact_array.h"

namespace koralind::script::delphi {

using platform::Variant;

namespace {

// Holds the simple kinds in the cell itself; false for every other kind.
bool SetSimpleKind(Cell& cell, const Variant& value) {
    switch (value.VarType()) {
        case platform::varEmpty:
            cell.Clear();
            return true;
        case platform::varNull:
            cell.SetNull();
            return true;
        case platform::varInteger:
            cell.SetInteger(value.IntegerValue());
            return true;
        case platform::varBoolean:
            cell.SetBoolean(value.BooleanValue());
            return true;
        case platform::varDouble:
            cell.SetDouble(value.DoubleValue());
            return true;
        default:
            return false;
    }
}

}  // namespace

Cell Cell::FromVariant(const Variant& value) {
    Cell cell;
    cell.SetVariant(value);
    return cell;
}

Cell Cell::FromVariant(Variant&& value) {
    Cell cell;
    cell.SetVariant(std::move(value));
    return cell;
}

// A Ref cell reports itself as a reference here, whereas ToVariant reads through to its target.
platform::TVarType Cell::VarType() const {
    switch (kind_) {
        case Kind::Empty:
            return platform::varEmpty;
        case Kind::Null:
            return platform::varNull;
        case Kind::Integer:
            return platform::varInteger;
        case Kind::Boolean:
            return platform::varBoolean;
        case Kind::Double:
            return platform::varDouble;
        case Kind::Ref:
            return platform::varByRef | platform::varVariant;
        case Kind::Boxed:
            return box_->VarType();
        case Kind::Compact:
            return platform::varArray | platform::varVariant;
    }
    return platform::varEmpty;
}

void Cell::TakeOtherVariant(Variant&& value) {
    if (value.VarType() == (platform::varByRef | platform::varVariant)) {
        // The copied value goes through SetVariant again, so a reference to an integer ends up
        // stored in place and not boxed.
        SetVariant(platform::VarCopyIndirect(value));
        return;
    }
    if (SetSimpleKind(*this, value)) return;
    // An existing box is assigned to, which saves a delete and a new allocation.
    if (kind_ == Kind::Boxed) {
        *box_ = std::move(value);
        return;
    }
    // Only a Compact cell still owns heap memory at this point.
    if (OwnsHeap()) Release();
    box_ = new Variant(std::move(value));
    kind_ = Kind::Boxed;
}

void Cell::SetOtherVariant(const Variant& value) {
    // The simple kinds are read in place, without a copy of the Variant first.
    if (!SetSimpleKind(*this, value)) TakeOtherVariant(Variant(value));
}

Variant Cell::ToVariant() const {
    switch (kind_) {
        case Kind::Empty:
            return Variant();
        case Kind::Null:
            return Variant::Null();
        case Kind::Integer:
            return Variant(i_);
        case Kind::Boolean:
            return Variant(i_ != 0);
        case Kind::Double:
            return Variant(d_);
        case Kind::Ref:
            // A reference without a target reads as Empty; a chain of references is followed by
            // recursion.
            return ref_ == nullptr ? Variant() : ref_->ToVariant();
        case Kind::Boxed:
            return *box_;
        case Kind::Compact:
            return compact_->ToVariant();
    }
    return Variant();
}

// Overwrites the payload without freeing it, so the cell must own nothing yet, as in the copy
// constructor. Heap kinds get their own copy, which keeps two cells from deleting one object.
void Cell::CopyFrom(const Cell& other) {
    kind_ = other.kind_;
    if (other.kind_ == Kind::Boxed) {
        box_ = new Variant(*other.box_);
    } else if (other.kind_ == Kind::Compact) {
        compact_ = new CompactArray(*other.compact_);
    } else {
        // For a Ref cell this copies the pointer, so both cells refer to the same target.
        bits_ = other.bits_;
    }
}

void Cell::ExpandCompact() {
    if (kind_ != Kind::Compact) return;
    // Built before Release, which deletes the compact array it is read from.
    Variant array = compact_->ToVariant();
    Release();
    box_ = new Variant(std::move(array));
    kind_ = Kind::Boxed;
}

// Picks the delete by kind_ and leaves kind_ as it was; the caller must set a new kind at once, or
// the cell would still count as owning heap memory.
void Cell::Release() {
    if (kind_ == Kind::Compact) {
        delete compact_;
    } else {
        delete box_;
    }
    box_ = nullptr;
}

}  // namespace koralind::script::delphi
