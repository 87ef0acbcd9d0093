#pragma once

#include "script/dispatch.h"

namespace koralind::script {

// Whether a member of a dispatch object is a method or a value. The dispatch interface does not
// tell: a caller says in its flags whether it calls or reads. JavaScript reads a member before it
// knows whether the script will call it (obj.Close() reads Close, then calls what it got), so its
// engine must know which members to hand out as functions, or reading a method would run it.
enum class DispMemberKind {
    Unknown,   // the object does not say
    Property,  // reading gives the value
    Method,    // reading gives a function that calls it
};

// Implemented by dispatch objects that can tell their methods from their properties.
class IDispatchMemberKind {
public:
    virtual ~IDispatchMemberKind() = default;
    virtual DispMemberKind GetMemberKind(DispId id) = 0;
};

// The kind of a member of any dispatch object: its own answer when it implements
// IDispatchMemberKind, the kind of the registered entry for the object bridge's wrappers
// (script/comp_wrapper.h), Unknown otherwise.
DispMemberKind GetDispMemberKind(IDispatch& object, DispId id);

}  // namespace koralind::script
