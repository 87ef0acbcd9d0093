/*
 * Checks how a raised engine error gets its text and how its names are remembered. A raise stores
 * the code and the table, field and index names in a context kept per thread, and throws an
 * exception that carries names of its own. DbiError and Check take only a code or status and fill
 * their message from that context, so it has to be set earlier on the same thread. Most tests
 * raise through one helper that catches the exception and hands it back for inspection.
 */
#include "engine/base/engine_error.h"

#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>

namespace koralind::engine {
namespace {

// Returns the caught exception by value, so callers can look at it after the handler has ended.
// The thread's context stays as the raise left it, and several tests read it afterwards.
EOSTRELEngineError Raised(std::uint16_t code, std::string_view table = {},
                          std::string_view field = {}, std::string_view index = {},
                          std::string_view extra = {}) {
    try {
        RaiseEngineError(code, table, field, index, extra);
    } catch (const EOSTRELEngineError& error) {
        return error;
    }
    // ADD_FAILURE records the failure and carries on; FAIL would not compile here, as it returns
    // without a value from a function that must return one.
    ADD_FAILURE() << "RaiseEngineError returned";
    return EOSTRELEngineError(0, "");
}

struct MessageCase {
    std::uint16_t code;
    const char* table;
    const char* field;
    const char* index;
    const char* extra;
    const char* message;
};

TEST(EngineError, MessagesFillPlaceholdersInTheirOrder) {
    // The names are placed by the message, not by argument order: 9729 shows index before table,
    // 10023 field, index, table. 11016 and 10758 ignore the table they are given, and 9999 gets
    // the general text.
    const MessageCase cases[] = {
        {9729, "items", "", "byName", "", "Duplicate key found in index 'byName' of table 'items'"},
        {10023, "items", "Qty", "byQty", "",
         "Invalid field number 'Qty' specified in index 'byQty' for table 'items'"},
        {9732, "items", "Name", "", "",
         "A value must be provided for the field 'Name' in table 'items'"},
        {10051, "items", "", "", "Expected lexem",
         "Filter error for table 'items' - Expected lexem"},
        {11949, "", "", "", "bad", "SQL error - bad"},
        {11016, "items", "", "", "",
         "There is insufficient operating system memory available for the current operation"},
        {10758, "items", "", "", "", "Engine not initialized"},
        {9999, "items", "", "", "", "Unknown error occurred with table 'items'"},
        {10258, "items", "", "", "", "Record in table 'items' is in use by another user"},
    };
    for (const MessageCase& c : cases) {
        EOSTRELEngineError error = Raised(c.code, c.table, c.field, c.index, c.extra);
        SCOPED_TRACE(c.code);
        EXPECT_EQ(error.Errors(0).Message, c.message);
        EXPECT_EQ(error.Errors(0).ErrorCode, c.code);
        EXPECT_EQ(error.ErrorCount(), 1);
        EXPECT_EQ(std::string(error.what()),
                  "OSTREL Engine Error # " + std::to_string(c.code) + " " + c.message);
    }
}

// Read as a signed 16-bit number, 40000 would show as -25536.
TEST(EngineError, CodeAbove32767IsShownUnsigned) {
    EOSTRELEngineError error = Raised(40000, "t");
    EXPECT_EQ(std::string(error.what()),
              "OSTREL Engine Error # 40000 Unknown error occurred with table 't'");
}

// The two limits apply separately: the 300-byte name is cut to 255 for the context, and the
// finished text built around it to 254.
TEST(EngineError, ContextNamesAreCutTo255AndMessageTo254) {
    const std::string longName(300, 'n');
    EOSTRELEngineError error = Raised(8705, longName);
    EXPECT_EQ(GetErrorContextName(1).size(), 255u);
    EXPECT_EQ(error.Errors(0).Message.size(), 254u);
    EXPECT_EQ(GetLastEngineErrorCode(), 8705);
}

// A plain cut at 255 bytes would keep \xC3 without its second byte, so the cut moves back to 254.
TEST(EngineError, CutNeverSplitsACharacter) {
    const std::string name = std::string(254, 'a') + "\xC3\xBC";  // 256 bytes ending in "ü"
    SetErrorContext(8705, name, "", "", "");
    EXPECT_EQ(GetErrorContextName(1), std::string(254, 'a'));
}

TEST(EngineError, ContextNameKinds) {
    SetErrorContext(9729, "table", "field", "index", "extra");
    EXPECT_EQ(GetErrorContextName(0), "field");
    EXPECT_EQ(GetErrorContextName(1), "table");
    EXPECT_EQ(GetErrorContextName(2), "index");
    // A kind other than 0, 1 or 2 gives an empty name instead of an error.
    EXPECT_EQ(GetErrorContextName(3), "");
    ClearErrorContext();
    EXPECT_EQ(GetLastEngineErrorCode(), 0);
    EXPECT_EQ(GetErrorContextName(1), "");
}

// A later raise (one during clean-up, say) changes the thread's context, never the names an
// exception already carries.
TEST(EngineError, TheExceptionKeepsTheNamesItWasRaisedWith) {
    const EOSTRELEngineError error = Raised(9729, "items", "Code", "ByCode");
    Raised(8705, "other", "Other", "ByOther");
    EXPECT_EQ(error.TableName(), "items");
    EXPECT_EQ(error.FieldName(), "Code");
    EXPECT_EQ(error.IndexName(), "ByCode");
    // The exception's own copy of a name has the same 255-byte limit as the context.
    EXPECT_EQ(Raised(8705, std::string(300, 'n')).TableName().size(), 255u);
    // Built directly from a code, an exception takes no names from the context, although the line
    // before has just left a table name there.
    EXPECT_EQ(EOSTRELEngineError(8705).TableName(), "");
}

// Threads raising at once each read their own context after the fact, and a message built from
// the context (DbiError) holds the names of its own thread's raise.
TEST(EngineError, EachThreadKeepsItsOwnContext) {
    constexpr int kRounds = 200;
    // Both threads add to this count, hence the atomic; it is read only after both joins.
    std::atomic<int> mismatches{0};
    const auto raiseAndRead = [&mismatches](const std::string& table, std::uint16_t code) {
        for (int round = 0; round < kRounds; ++round) {
            Raised(code, table, "F" + table, "I" + table);
            if (GetLastEngineErrorCode() != code || GetErrorContextName(1) != table ||
                GetErrorContextName(0) != "F" + table || GetErrorContextName(2) != "I" + table)
                ++mismatches;
            try {
                // Relies on the context left by the Raised call above, since only the code is
                // passed. Either message text is accepted: the table name is what must belong to
                // this thread.
                DbiError(code);
            } catch (const EOSTRELEngineError& error) {
                if (error.Errors(0).Message != "Record not found in table '" + table + "'" &&
                    error.Errors(0).Message != "No current record in table '" + table + "'")
                    ++mismatches;
            }
        }
    };
    std::thread first(raiseAndRead, "alpha", 8710);
    std::thread second(raiseAndRead, "beta", 8709);
    first.join();
    second.join();
    EXPECT_EQ(mismatches.load(), 0);

    SetErrorContext(8705, "mine", "", "", "");
    // Joining at once makes sure the other thread's raise has happened before this thread's
    // context is read again.
    std::thread([] { Raised(9729, "theirs", "", "ByTheirs"); }).join();
    EXPECT_EQ(GetLastEngineErrorCode(), 8705);
    EXPECT_EQ(GetErrorContextName(1), "mine");
    // Still empty, although the other thread set an index name.
    EXPECT_EQ(GetErrorContextName(2), "");
}

TEST(EngineError, CheckRaisesOnlyForNonZeroStatus) {
    EXPECT_EQ(Check(0), 0);
    SetErrorContext(8710, "items", "", "", "");
    try {
        // A negative status is raised under its positive code: -8710 becomes error 8710.
        Check(-8710);
        FAIL() << "Check returned";
    } catch (const EOSTRELEngineError& error) {
        EXPECT_EQ(error.ErrorCode(), 8710);
        EXPECT_EQ(error.Errors(0).Message, "Record not found in table 'items'");
    }
}

TEST(EngineError, IsADatabaseError) {
    EXPECT_THROW(RaiseEngineError(9220, "t"), platform::db::EDatabaseError);
}

}  // namespace
}  // namespace koralind::engine
