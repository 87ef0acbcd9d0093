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
// What every dataset offers (the platform's dataset and field classes).
void RegisterDataSetContractMethods(TBindingRegistrations& registrations);
void RegisterDataSetContractProperties();

// A handle token for a script (see TEngineHandle), Null for no engine object.
platform::Variant HandleValue(TEngineHandle::TKind kind, const void* address);
// The handle token a script gave; null for Null or Empty, "Parameter type mismatch" for anything
// else than a token of that kind.
const TEngineHandle* HandleArgument(const platform::Variant& value, TEngineHandle::TKind kind);

// Names as scripts receive a list: one per line.
std::string NameLines(const std::vector<std::string>& names);

}  // namespace koralind::sql::script_bindings
