#pragma once

#include <cstddef>

namespace koralind::script {

// Makes the tokenizers visible to scripts: their classes with methods and properties, the
// record of include-stack operations, the event types, GetFloatFromString and the 257 constants
// of the tokenizer unit (token kinds, parser states, reserved-word ids, character sets, limits).
// Runs once at start-up, after the scripter's own bindings; a second call does nothing.
// Registrations are never taken back.
void RegisterParserUnitBindings();

// How many entries the registration kept of each kind (for checking that it ran once).
struct TParserUnitEntryCounts {
    std::size_t Records = 0;
    std::size_t Routines = 0;
    std::size_t Methods = 0;
    std::size_t Constants = 0;
};
TParserUnitEntryCounts ParserUnitEntryCounts();

}  // namespace koralind::script
