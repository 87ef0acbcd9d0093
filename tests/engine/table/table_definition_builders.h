#pragma once

// Short builders for table definitions as a caller writes them (declared sizes, no stored
// sizes or offsets: the definition check completes those), and the engine error code an action
// ends with.

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "engine/table/table_definition.h"

namespace koralind::engine::test {

TFieldDescriptor DeclaredField(std::uint16_t number, std::string name, std::uint8_t type,
                               std::uint8_t size = 0);
TIndexDefinition DeclaredIndex(std::string name, std::vector<std::uint16_t> fields,
                               bool unique = false);
// The code of the engine error the action raises; 0 when it raises none.
std::int32_t EngineErrorCode(const std::function<void()>& action);

}  // namespace koralind::engine::test
