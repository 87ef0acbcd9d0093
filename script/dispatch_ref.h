#pragma once

#include <memory>

#include "platform/variant.h"
#include "script/dispatch.h"

namespace koralind::script {

// A counted reference to a dispatch object: the reference count is the shared ownership.
using IDispatchRef = std::shared_ptr<IDispatch>;

// The dispatch object a Dispatch Variant holds (following a by-reference Variant), or null for
// any other value and for an object that is not a dispatch object.
IDispatchRef VariantDispatch(const platform::Variant& value);

}  // namespace koralind::script
