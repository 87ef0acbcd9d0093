/*
 * Turns a Variant into a counted IDispatch reference by a checked cast that shares ownership of
 * the object.
 */
#include "script/dispatch_ref.h"

namespace koralind::script {

IDispatchRef VariantDispatch(const platform::Variant& value) {
    const platform::Variant& target = platform::GetRefVariant(value);
    if (target.VarType() != platform::varDispatch) return nullptr;
    return std::dynamic_pointer_cast<IDispatch>(target.ObjectValue());
}

}  // namespace koralind::script
