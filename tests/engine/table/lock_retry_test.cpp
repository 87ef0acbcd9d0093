#include "engine/table/lock_retry.h"

#include <gtest/gtest.h>

#include <vector>

namespace koralind::engine {
namespace {

struct RetryCase {
    const char* name;
    std::uint8_t retryCount;
    std::uint16_t wait;
    int grantedAtAttempt;  // 0: never granted
    bool granted;
    int attempts;
    int pauses;
};

// Every attempt is counted, and every pause with its length: the policy is exactly
// 1 + retryCount attempts with a pause before each retry, and none before the first.
TEST(UserLockPolicyTest, AttemptsAndPausesFollowTheRetryCount) {
    const RetryCase cases[] = {
        {"no retries, refused", 0, 100, 0, false, 1, 0},
        {"no retries, granted", 0, 100, 1, true, 1, 0},
        {"defaults, refused", 15, 100, 0, false, 16, 15},
        {"defaults, granted at the fourth", 15, 100, 4, true, 4, 3},
        {"largest count, refused", 255, 1, 0, false, 256, 255},
        {"one retry, granted at the second", 1, 7, 2, true, 2, 1},
    };
    for (const RetryCase& test : cases) {
        SCOPED_TRACE(test.name);
        int attempts = 0;
        std::vector<int> pauses;
        const TUserLockPolicy policy{test.retryCount, test.wait};
        const bool granted =
            policy.Try([&] { return ++attempts == test.grantedAtAttempt; },
                       [&](std::uint16_t milliseconds) { pauses.push_back(milliseconds); });
        EXPECT_EQ(granted, test.granted);
        EXPECT_EQ(attempts, test.attempts);
        EXPECT_EQ(pauses, std::vector<int>(static_cast<std::size_t>(test.pauses), test.wait));
    }
}

}  // namespace
}  // namespace koralind::engine
