#pragma once

// Short builders for table definitions as a caller writes them (declared sizes, no stored
// sizes or offsets: the definition check completes those), and the engine error code an action
// ends with.

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "engine/table/table_definition.h"
#include "engine_error_code.h"

namespace koralind::engine::test {

TFieldDescriptor DeclaredField(std::uint16_t number, std::string name, std::uint8_t type,
                               std::uint8_t size = 0);
TIndexDefinition DeclaredIndex(std::string name, std::vector<std::uint16_t> fields,
                               bool unique = false);

}  // namespace koralind::engine::test
