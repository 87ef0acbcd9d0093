#include "engine/base/stack_bytes.h"

#include <gtest/gtest.h>

#include <numeric>
#include <vector>

namespace koralind::engine {
namespace {

constexpr std::size_t kOnStack = 16;

// Around the frame's room and well past it: every byte is there, copied or zero, and may be
// written (the sanitizers catch a count larger than the room it was given).
TEST(StackBytes, HoldsEveryByteOnEitherSideOfItsRoom) {
    for (const std::size_t count :
         {std::size_t{0}, std::size_t{1}, kOnStack, kOnStack + 1, 3 * kOnStack}) {
        std::vector<std::uint8_t> source(count);
        std::iota(source.begin(), source.end(), std::uint8_t{1});

        TStackBytes<kOnStack> copy(source.data(), count);
        ASSERT_EQ(copy.size(), count);
        EXPECT_EQ(std::vector<std::uint8_t>(copy.data(), copy.data() + count), source) << count;

        TStackBytes<kOnStack> zeroed(count);
        ASSERT_EQ(zeroed.size(), count);
        for (std::size_t at = 0; at < count; ++at) ASSERT_EQ(zeroed[at], 0) << count << " " << at;
        for (std::size_t at = 0; at < count; ++at) zeroed.data()[at] = 0xa5;
        for (std::size_t at = 0; at < count; ++at) ASSERT_EQ(zeroed[at], 0xa5);
    }
}

}  // namespace
}  // namespace koralind::engine
