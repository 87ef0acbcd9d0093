/*
 * Checks that a temporary override of a variable restores the value it found, for nested scopes
 * and when an exception unwinds the scope.
 */
#include "platform/scoped_value.h"

#include <gtest/gtest.h>

#include <stdexcept>

namespace koralind::platform {
namespace {

TEST(ScopedValue, NestedHoldsGiveBackTheirOwnEarlierValues) {
    bool loading = false;
    {
        TScopedValue outer(loading, true);
        {
            TScopedValue inner(loading, false);
            EXPECT_FALSE(loading);
        }
        // The inner hold saved true, the value set by the outer one, not the original false.
        EXPECT_TRUE(loading);
    }
    EXPECT_FALSE(loading);
}

TEST(ScopedValue, AnExceptionLeavingTheScopePutsTheValueBack) {
    int depth = 3;
    EXPECT_THROW(
        {
            TScopedValue hold(depth, 0);
            throw std::runtime_error("step failed");
        },
        std::runtime_error);
    EXPECT_EQ(depth, 3);
}

}  // namespace
}  // namespace koralind::platform
