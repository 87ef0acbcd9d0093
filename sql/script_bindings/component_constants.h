#pragma once

#include <cstdint>
#include <span>

namespace koralind::sql::script_bindings {

// One constant scripts see: the name and value of an enumerator of the components or the engine.
struct TComponentConstant {
    const char* Name;
    std::int32_t Value;
};

// The enumerators of the database flags, database events, filter optimisation levels, key
// buffers, character cases, data loss causes, index compressions, parameter types, statement
// types and table stream modes, as scripts name them.
std::span<const TComponentConstant> ComponentConstants();

}  // namespace koralind::sql::script_bindings
