/*
 * XORs a buffer in place with a running mask made from the seed; a second run with the same seed
 * restores it.
 */
#include "engine/format/scrambler.h"

namespace koralind::engine {

void ScrambleBuffer(void* buffer, std::uint32_t length, ScramblerSeed seed) {
    if ((length & 0xFFFF) == 0) return;
    auto* bytes = static_cast<std::uint8_t*>(buffer);
    std::uint8_t low = seed.low;
    std::uint8_t high = seed.high;
    for (std::uint32_t i = 0; i < length; ++i) {
        // Seed low 1, high 5 gives the masks 4, 6, 0.
        bytes[i] ^= static_cast<std::uint8_t>(low ^ high);
        ++low;
        --high;
    }
}

void UnscrambleBuffer(void* buffer, std::uint32_t length, ScramblerSeed seed) {
    ScrambleBuffer(buffer, length, seed);
}

}  // namespace koralind::engine
