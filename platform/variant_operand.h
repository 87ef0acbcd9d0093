#pragma once

#include "platform/variant.h"

namespace koralind::platform {

// The value a conversion or an operation works on: a by-reference Variant followed to its target
// and an object replaced by its default value, as automation reads an object used as a value.
// An object without a default value stays itself (and fails where a simple value is needed).
class VarOperand {
public:
    explicit VarOperand(const Variant& value) : value_(&GetRefVariant(value)) {
        if (!VarIsObject(*value_) || !value_->ObjectValue()) return;
        Variant resolved;
        if (!value_->ObjectValue()->GetDefaultValue(resolved)) return;
        resolved_ = VarCopyIndirect(resolved);
        value_ = &resolved_;
    }

    VarOperand(const VarOperand&) = delete;
    VarOperand& operator=(const VarOperand&) = delete;

    const Variant& operator*() const { return *value_; }
    const Variant* operator->() const { return value_; }
    TVarType Type() const { return value_->VarType(); }

private:
    const Variant* value_;
    Variant resolved_;
};

}  // namespace koralind::platform
