#pragma once

#include <cstdint>

#include "engine/base/engine_settings.h"

namespace koralind::engine {

// The byte scrambler of scrambled tables. The seed pair starts a 16-bit counter; each byte is
// XORed with the counter's low and high bytes, after which the low byte counts up and the high
// byte down, each wrapping within its byte. XOR makes one routine serve both directions. A length
// whose low 16 bits are all zero (the empty buffer, a multiple of 65,536 bytes) is left as it is;
// stored files depend on that. Table data uses CurrentEngineSettings().dataSeed, the password and
// description of the data header CurrentEngineSettings().textSeed.
void ScrambleBuffer(void* buffer, std::uint32_t length, ScramblerSeed seed);
void UnscrambleBuffer(void* buffer, std::uint32_t length, ScramblerSeed seed);

}  // namespace koralind::engine
