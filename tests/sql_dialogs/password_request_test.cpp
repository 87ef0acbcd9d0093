/*
 * Checks the replaceable function that answers a request for a password, using lambdas instead of
 * a dialog, so no QApplication is needed. The installed function lives outside the fixture, so
 * each test ends by installing an empty one, which brings the default back.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "sql/session_passwords.h"
#include "tests/sql_dialogs/dialog_test_support.h"

namespace koralind::sql {
namespace {

using ::testing::ElementsAre;
using testing::FakeSessionPasswords;
using ::testing::IsEmpty;

class PasswordRequestTest : public ::testing::Test {
protected:
    void TearDown() override { SetPasswordRequest({}); }

    FakeSessionPasswords session_{{"kept"}};
};

TEST_F(PasswordRequestTest, DefaultAnswersNoAndLeavesTheListAlone) {
    EXPECT_FALSE(RequestPassword(session_));
    EXPECT_THAT(session_.passwords, ElementsAre("kept"));
}

TEST_F(PasswordRequestTest, InstalledRequestAnswersWithTheSessionItWasAskedFor) {
    SetPasswordRequest([](TSessionPasswords& session) {
        session.AddPassword("given");
        return true;
    });
    EXPECT_TRUE(RequestPassword(session_));
    EXPECT_THAT(session_.passwords, ElementsAre("kept", "given"));
}

TEST_F(PasswordRequestTest, InstallingReturnsTheReplacedRequestAndEmptyRestoresTheDefault) {
    const TPasswordRequest first = [](TSessionPasswords& session) {
        session.RemoveAllPasswords();
        return true;
    };
    // The default is reported as an empty function, which converts to false.
    EXPECT_FALSE(SetPasswordRequest(first));
    const TPasswordRequest replaced = SetPasswordRequest({});
    ASSERT_TRUE(replaced);
    EXPECT_FALSE(RequestPassword(session_));
    EXPECT_THAT(session_.passwords, ElementsAre("kept"));
    // The replaced function is still callable. Only this direct call empties the list; the request
    // before it went to the default.
    EXPECT_TRUE(replaced(session_));
    EXPECT_THAT(session_.passwords, IsEmpty());
}

}  // namespace
}  // namespace koralind::sql
