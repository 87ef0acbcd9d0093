#include "script/delphi/cell.h"

namespace koralind::script::delphi {

using platform::Variant;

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
    }
    return platform::varEmpty;
}

void Cell::SetVariant(Variant&& value) {
    if (value.VarType() == (platform::varByRef | platform::varVariant)) {
        SetVariant(platform::VarCopyIndirect(value));
        return;
    }
    switch (value.VarType()) {
        case platform::varEmpty:
            Clear();
            return;
        case platform::varNull:
            SetNull();
            return;
        case platform::varInteger:
            SetInteger(value.IntegerValue());
            return;
        case platform::varBoolean:
            SetBoolean(value.BooleanValue());
            return;
        case platform::varDouble:
            SetDouble(value.DoubleValue());
            return;
        default:
            break;
    }
    if (kind_ == Kind::Boxed) {
        *box_ = std::move(value);
        return;
    }
    box_ = new Variant(std::move(value));
    kind_ = Kind::Boxed;
}

void Cell::SetVariant(const Variant& value) {
    // The simple kinds are read in place, without a copy of the Variant first.
    switch (value.VarType()) {
        case platform::varEmpty:
            Clear();
            return;
        case platform::varNull:
            SetNull();
            return;
        case platform::varInteger:
            SetInteger(value.IntegerValue());
            return;
        case platform::varBoolean:
            SetBoolean(value.BooleanValue());
            return;
        case platform::varDouble:
            SetDouble(value.DoubleValue());
            return;
        default:
            SetVariant(Variant(value));
    }
}

void Cell::StoreInto(Variant& target) const {
    const Cell& value = Deref(*this);
    switch (value.kind_) {
        case Kind::Boxed:
            target = *value.box_;
            return;
        default:
            target = value.ToVariant();
            return;
    }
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
            return ref_ == nullptr ? Variant() : ref_->ToVariant();
        case Kind::Boxed:
            return *box_;
    }
    return Variant();
}

void Cell::CopyFrom(const Cell& other) {
    kind_ = other.kind_;
    if (other.kind_ == Kind::Boxed) {
        box_ = new Variant(*other.box_);
    } else {
        bits_ = other.bits_;
    }
}

void Cell::DeleteBox() {
    delete box_;
    box_ = nullptr;
}

}  // namespace koralind::script::delphi
