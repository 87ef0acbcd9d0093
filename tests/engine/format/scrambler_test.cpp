/*
 * Pins the scrambler's output for small hand-computed buffers, then checks on patterned data that
 * scrambling followed by unscrambling with the same seed restores the input. The last test fixes
 * the length rule: a length whose low 16 bits are zero changes nothing.
 */
#include "engine/format/scrambler.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

namespace koralind::engine {
namespace {

std::vector<std::uint8_t> Pattern(size_t size) {
    std::vector<std::uint8_t> bytes(size);
    for (size_t i = 0; i < size; ++i) bytes[i] = static_cast<std::uint8_t>(i * 7 + 3);
    return bytes;
}

TEST(Scrambler, CounterBytesMoveInOppositeDirections) {
    std::vector<std::uint8_t> bytes(3, 0);
    ScrambleBuffer(bytes.data(), 3, ScramblerSeed{0xFF, 0x00});
    // Counter (FF,00), then (00,FF), then (01,FE): the low byte wraps up, the high byte down.
    EXPECT_EQ(bytes, (std::vector<std::uint8_t>{0xFF, 0xFF, 0xFF}));
    // Over zero input the output is the two counter bytes XORed: 01^01 = 00, 02^00 = 02, 03^FF =
    // FC.
    std::vector<std::uint8_t> other(3, 0);
    ScrambleBuffer(other.data(), 3, ScramblerSeed{0x01, 0x01});
    EXPECT_EQ(other, (std::vector<std::uint8_t>{0x00, 0x02, 0xFC}));
}

TEST(Scrambler, IsItsOwnInverse) {
    // Seed {0, 0} must still change the buffer: the first byte stays, but the next counter (01,FF)
    // already XORs with FE.
    const ScramblerSeed seeds[] = {
        CurrentEngineSettings().dataSeed, CurrentEngineSettings().textSeed, {0, 0}};
    for (const ScramblerSeed seed : seeds) {
        const std::vector<std::uint8_t> original = Pattern(1000);
        std::vector<std::uint8_t> bytes = original;
        ScrambleBuffer(bytes.data(), static_cast<std::uint32_t>(bytes.size()), seed);
        EXPECT_NE(bytes, original);
        UnscrambleBuffer(bytes.data(), static_cast<std::uint32_t>(bytes.size()), seed);
        EXPECT_EQ(bytes, original);
    }
}

TEST(Scrambler, LengthsWithZeroLow16BitsAreLeftAlone) {
    const std::vector<std::uint8_t> original = Pattern(65536);
    std::vector<std::uint8_t> bytes = original;
    ScrambleBuffer(bytes.data(), 65536, CurrentEngineSettings().dataSeed);
    EXPECT_EQ(bytes, original);
    ScrambleBuffer(nullptr, 0, CurrentEngineSettings().dataSeed);

    // One byte more makes the low 16 bits 1, so the buffer no longer stays as it was.
    std::vector<std::uint8_t> longer = Pattern(65537);
    ScrambleBuffer(longer.data(), 65537, CurrentEngineSettings().dataSeed);
    EXPECT_NE(longer, Pattern(65537));
}

}  // namespace
}  // namespace koralind::engine
