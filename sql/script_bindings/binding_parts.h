#pragma once

// The steps of the database components' script bindings, in the order the unit runs them, and
// the helpers the steps share.

#include <string>
#include <vector>

#include "platform/variant.h"
#include "sql/script_bindings/binding_registrations.h"
#include "sql/script_bindings/script_objects.h"

namespace koralind::sql::script_bindings {

void RegisterRecordTypes(TBindingRegistrations& registrations);
void RegisterGlobalRoutines(TBindingRegistrations& registrations);
// Constructors and methods, class by class in alphabetical order.
void RegisterComponentMethods(TBindingRegistrations& registrations);
void RegisterComponentEventTypes();
void RegisterComponentClasses();
void RegisterComponentConstants(TBindingRegistrations& registrations);
void RegisterComponentProperties();
void RegisterComponentVariables(TBindingRegistrations& registrations);
// The query component and its parameters.
void RegisterQueryAndParamMethods(TBindingRegistrations& registrations);
void RegisterQueryAndParamProperties();
void RegisterQueryEventTypes();
// What every dataset offers (the platform's dataset and field classes).
void RegisterDataSetContractMethods(TBindingRegistrations& registrations);
void RegisterDataSetContractProperties();

// Handles reach scripts as small integer ids, never as addresses: the engine object of a handle
// is no script object. HandleValue gives the id of an engine object (the same id every time),
// Null for none; HandleAddress the object of an id a script gives back, null for Null, Empty or
// 0, "Parameter type mismatch" for an id of no handle or of another kind. The address is only
// compared with live objects, never followed.
platform::Variant HandleValue(THandleKind kind, const void* address);
const void* HandleAddress(const platform::Variant& value, THandleKind kind);

// Names as scripts receive a list: one per line.
std::string NameLines(const std::vector<std::string>& names);

}  // namespace koralind::sql::script_bindings
