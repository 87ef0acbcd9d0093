// INSERT, UPDATE and DELETE: conversion of values, parameters bound between runs, the default
// commit interval, the application's transaction, statements that fail at their commit,
// NOAUTOINC, the row limit of SELECT and editing through a live result.

#include <gtest/gtest.h>

#include <cstring>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "engine/base/engine_error_codes.h"
#include "engine/base/engine_settings.h"
#include "engine/cursor/data_cursor.h"
#include "engine/format/field_types.h"
#include "engine/format/record_layout.h"
#include "engine/table/data_directory.h"
#include "engine/table/data_table.h"
#include "platform/scoped_value.h"
#include "tests/sql/engine/sql_result_rows.h"
#include "tests/sql/engine/sql_statement_fixture.h"

namespace koralind::sql::statement_test {
namespace {

class SqlDataChangeTest : public SqlStatementTest {
protected:
    SqlDataChangeTest() { session_.SetPrivateDir(folder_.Path()); }

    // Binds one 32-bit integer to the statement's only parameter.
    static void BindInteger(TQueryStatement& statement, std::int32_t value) {
        std::uint8_t buffer[5] = {1};
        std::memcpy(buffer + 1, &value, sizeof value);
        TParamDescriptor param;
        param.Type = engine::fldInteger;
        param.Size = 4;
        statement.SetParams({&param, 1}, {buffer, {}});
    }
};

TEST_F(SqlDataChangeTest, ValuesAreConvertedToTheirColumns) {
    Run("CREATE TABLE t (a INTEGER, b FLOAT, c CHAR(4), d SMALLINT)");
    Run("INSERT INTO t (c, a, b) VALUES ('abcdef', 2.0, 3)");
    EXPECT_EQ(Select("SELECT a, b, c, d FROM t"), "2|3|abcd|NULL\n");
    EXPECT_EQ(Raised([&] { Run("INSERT INTO t (d) VALUES (70000)"); }).Message,
              "SQL error - Type mismatch between column d and constant value 70000 in INSERT "
              "statement");
    EXPECT_EQ(Raised([&] { Run("INSERT INTO t (a) VALUES ('x')"); }).Message,
              "SQL error - Type mismatch between column 'a' and constant 'x' in update values");
    Run("CREATE TABLE days (d DATE)");
    EXPECT_EQ(Raised([&] { Run("INSERT INTO days VALUES ('no date')"); }).Message,
              "SQL error - Date, time, or timestamp expression expected, instead found 'no date' "
              "in update values");
    // Later SET values read what earlier ones stored.
    Run("UPDATE t SET a = b, b = a + 1");
    EXPECT_EQ(Select("SELECT a, b FROM t"), "3|4\n");
}

// A text constant that is no UTF-8 text is refused by the table it would go into, and nothing
// of the statement stays.
TEST_F(SqlDataChangeTest, TextThatIsNotUtf8IsRefused) {
    Run("CREATE TABLE t (k INTEGER, c CHAR(10))");
    Run("INSERT INTO t VALUES (1, 'abc')");
    const std::string run(12, '\x80');
    const std::vector<std::string> statements = {
        "INSERT INTO t VALUES (2, '" + run + "')", "INSERT INTO t VALUES (2, 'ab\xC3')",
        "UPDATE t SET c = '" + run + "'", "UPDATE t SET c = 'x' || '\xFF' WHERE k = 1"};
    for (const std::string& statement : statements) {
        SCOPED_TRACE(::testing::PrintToString(statement));
        EXPECT_EQ(Raised([&] { Run(statement); }).Code, engine::errTextNotUtf8);
    }
    EXPECT_EQ(Select("SELECT k, c FROM t"), "1|abc\n");

    // Bytes a table holds already (written by an older version, or below the cursor) are read
    // as they are: a result takes them, a table they would be copied into refuses them, wherever
    // in the text the stray byte lies.
    Run("CREATE TABLE copy (k INTEGER, c CHAR(10))");
    for (const char* stored : {"ab\xC3", "abcdefgh\xC3", "abcdef\xFFgh", "\x80" "bcdefghi"}) {
        SCOPED_TRACE(::testing::PrintToString(stored));
        Run("DELETE FROM t WHERE k = 2");
        {
            engine::TDataCursor cursor(*directory_);
            cursor.SetTableName("t");
            cursor.Open();
            std::vector<std::uint8_t> record(cursor.GetRecordSize());
            cursor.InitRecord(record.data());
            const std::int32_t key = 2;
            cursor.SetField(1, record.data(), false, reinterpret_cast<const std::uint8_t*>(&key));
            engine::PutStringValue(record, cursor.GetFieldDesc(2), stored);
            cursor.InsertRecord(record.data(), false);
        }
        EXPECT_EQ(Select("SELECT k, c FROM t WHERE k = 2"), "2|" + std::string(stored) + "\n");
        EXPECT_EQ(Raised([&] { Run("INSERT INTO copy SELECT k, c FROM t"); }).Code,
                  engine::errTextNotUtf8);
        EXPECT_EQ(Select("SELECT COUNT(*) FROM copy"), "0\n");
    }
}

// Plain columns copied into a table of the same types store what converting each value would
// store: the same bytes, whether the SELECT is live or walked over a join. The texts are written
// below the cursor, as an older version may have stored them: trailing blanks, blanks alone, an
// empty text marked as a value, characters beyond ASCII, texts longer than the target column.
// The targets' defaults must not stand in for a NULL.
TEST_F(SqlDataChangeTest, CopiedColumnsStoreWhatConvertingThemStores) {
    Run("CREATE TABLE src (k INTEGER, c CHAR(10), e CHAR(10), s SMALLINT, f FLOAT, d DATE, "
        "t TIMESTAMP, w WORD, n DECIMAL(10,2))");
    Run("CREATE TABLE one (z INTEGER)");
    Run("INSERT INTO one VALUES (0)");
    struct Row {
        std::int32_t key;
        const char* c;  // nil: NULL
        const char* e;
        bool emptyMarkedAsValue;
    };
    const std::vector<Row> rows = {
        {1, "abc", "abcd", false},
        {2, "ab  ", "xy  z", false},
        {3, "   ", "", true},
        {4, "\xC3\x9C\xC3\xB1\xC3\xAF", "abc\xC3\xA9", false},
        {5, "0123456789", "0123456789", false},
        {6, nullptr, nullptr, false},
    };
    {
        engine::TDataCursor cursor(*directory_);
        cursor.SetTableName("src");
        cursor.Open();
        std::vector<std::uint8_t> record(cursor.GetRecordSize());
        for (const Row& row : rows) {
            cursor.InitRecord(record.data());
            cursor.SetField(1, record.data(), false,
                            reinterpret_cast<const std::uint8_t*>(&row.key));
            for (std::uint16_t field : {2, 3}) {
                const char* text = field == 2 ? row.c : row.e;
                if (text == nullptr) continue;
                const engine::TFieldDescriptor descriptor = cursor.GetFieldDesc(field);
                engine::PutStringValue(record, descriptor, text);
                if (row.emptyMarkedAsValue) record[descriptor.Offset] = engine::kValueFlag;
            }
            if (row.key != 6) {
                const std::int16_t small = static_cast<std::int16_t>(-row.key);
                const double real = 0.1 * row.key + 0.2;  // no short decimal form
                const std::int32_t day = 700000 + row.key;
                const double stamp = 6.0e10 + row.key;
                const std::uint16_t word = static_cast<std::uint16_t>(65530 + row.key);
                cursor.SetField(4, record.data(), false,
                                reinterpret_cast<const std::uint8_t*>(&small));
                cursor.SetField(5, record.data(), false,
                                reinterpret_cast<const std::uint8_t*>(&real));
                cursor.SetField(6, record.data(), false,
                                reinterpret_cast<const std::uint8_t*>(&day));
                cursor.SetField(7, record.data(), false,
                                reinterpret_cast<const std::uint8_t*>(&stamp));
                cursor.SetField(8, record.data(), false,
                                reinterpret_cast<const std::uint8_t*>(&word));
            }
            cursor.InsertRecord(record.data(), false);
        }
    }
    Run("UPDATE src SET n = k * 1.25 WHERE k < 6");
    const std::string columns = "k, c, e, s, f, d, t, w, n";
    const std::string definition =
        " (k INTEGER, c CHAR(12) DEFAULT 'dc', e CHAR(4), s SMALLINT DEFAULT 9, f FLOAT, "
        "d DATE, t TIMESTAMP, w WORD, n DECIMAL(10,2) DEFAULT 1, x INTEGER)";
    // The computed column makes every value of the last target take the full way.
    const std::vector<std::pair<std::string, std::string>> inserts = {
        {"live", "INSERT INTO live (" + columns + ") SELECT " + columns + " FROM src"},
        {"walked", "INSERT INTO walked (" + columns + ") SELECT " + columns + " FROM src, one"},
        {"converted",
         "INSERT INTO converted (" + columns + ", x) SELECT " + columns + ", k + z FROM src, one"},
    };
    for (const auto& [table, insert] : inserts) {
        Run("CREATE TABLE " + table + definition);
        EXPECT_EQ(Change(insert), 6) << table;
    }
    // Everything from the first field's flag to the end of the copied fields.
    const auto storedFields = [&](const std::string& table) {
        engine::TDataCursor cursor(*directory_);
        cursor.SetTableName(table);
        cursor.Open();
        const engine::TFieldDescriptor last = cursor.GetFieldDesc(9);
        const std::size_t end = last.Offset + 1u + last.StoredSize;
        std::vector<std::vector<std::uint8_t>> stored;
        std::vector<std::uint8_t> record(cursor.GetRecordSize());
        cursor.First();
        while (cursor.Next(record.data()) == 0)
            stored.emplace_back(record.begin() + engine::kFirstFieldOffset, record.begin() + end);
        return stored;
    };
    const auto expected = storedFields("converted");
    ASSERT_EQ(expected.size(), rows.size());
    EXPECT_EQ(storedFields("live"), expected);
    EXPECT_EQ(storedFields("walked"), expected);
    EXPECT_EQ(Select("SELECT k, c, e FROM live WHERE c IS NOT NULL ORDER BY k"),
              "1|abc|abcd\n2|ab|xy\n4|\xC3\x9C\xC3\xB1\xC3\xAF|abc\n5|0123456789|0123\n");
    EXPECT_EQ(Select("SELECT k FROM live WHERE c IS NULL AND e IS NULL ORDER BY k"), "3\n6\n");
    EXPECT_EQ(Select("SELECT k FROM live WHERE s IS NULL AND n IS NULL AND w IS NULL"), "6\n");
}

TEST_F(SqlDataChangeTest, ParametersTakeEffectAtEachRun) {
    Run("CREATE TABLE t (k INTEGER, v INTEGER)");
    for (int k = 1; k <= 5; ++k) Run("INSERT INTO t VALUES (" + std::to_string(k) + ", 0)");
    auto update = Prepared("UPDATE t SET v = v + 1 WHERE k >= ?");
    BindInteger(*update, 4);
    update->Execute();
    EXPECT_EQ(update->RowsAffected(), 2);
    BindInteger(*update, 2);
    update->Execute();
    EXPECT_EQ(update->RowsAffected(), 4);
    EXPECT_EQ(Select("SELECT k, v FROM t ORDER BY k"), "1|0\n2|1\n3|1\n4|2\n5|2\n");
}

// An UPDATE of a key range that commits at its interval, with record locks turning into the
// table lock after two: each stretch changes its rows once, and no row outside the range.
TEST_F(SqlDataChangeTest, AKeyRangeUpdateChangesExactlyTheRowsOfTheRange) {
    platform::TScopedValue<int> threshold(
        engine::CurrentEngineSettings().recordLocksBeforeTableLock, 2);
    Run("CREATE TABLE t (k INTEGER, v INTEGER, PRIMARY KEY (k))");
    for (int k = 1; k <= 20; ++k) Run("INSERT INTO t VALUES (" + std::to_string(k) + ", 0)");
    const std::pair<const char*, std::int32_t> updates[] = {
        {"k > 3 AND k <= 11", 8}, {"k >= 5 AND k < 5", 0}, {"k <= 4 AND k >= 2 AND v = 0", 2}};
    for (const auto& [condition, rows] : updates) {
        SCOPED_TRACE(condition);
        auto update = Prepared(std::string("UPDATE t SET v = v + 1 WHERE ") + condition +
                               " COMMIT INTERVAL 3");
        update->Execute();
        EXPECT_EQ(update->RowsAffected(), rows);
    }
    EXPECT_EQ(Select("SELECT k, v FROM t WHERE v > 0 ORDER BY k"),
              "2|1\n3|1\n4|1\n5|1\n6|1\n7|1\n8|1\n9|1\n10|1\n11|1\n");
}

// A key range deleted from the top of a table of several index levels, once rolled back by the
// application and once committed at an interval: each index finds exactly the rows the table
// holds, and the freed memo blocks serve new values without touching the memos that stay.
TEST_F(SqlDataChangeTest, AKeyRangeDeleteLeavesEveryIndexAndMemoWhole) {
    Run("CREATE TABLE t (k INTEGER, g INTEGER, m BLOB(0,1), PRIMARY KEY (k))");
    Run("CREATE INDEX t_g ON t (g)");
    Run("INSERT INTO t VALUES (0, 0, 'memo of a row')");
    for (int n = 0; n < 11; ++n) {
        const std::string step = std::to_string(1 << n);
        Run("INSERT INTO t (k, g, m) SELECT k + " + step + ", g + " + step + ", m FROM t");
    }
    const auto state = [&] {
        return Select("SELECT COUNT(*), MIN(k), MAX(k) FROM t") +
               Select("SELECT COUNT(*), MIN(g), MAX(g) FROM t WHERE g >= 0") +
               Select("SELECT COUNT(*), SUM(k) FROM t WHERE k > 400 AND k <= 1400") +
               Select("SELECT COUNT(*) FROM t WHERE m LIKE 'memo of%'");
    };
    EXPECT_EQ(state(), "2048|0|2047\n2048|0|2047\n1000|900500\n2048\n");

    directory_->StartTransaction();
    Run("DELETE FROM t WHERE k > 500");
    EXPECT_EQ(Select("SELECT COUNT(*) FROM t"), "501\n");
    directory_->Rollback();
    EXPECT_EQ(state(), "2048|0|2047\n2048|0|2047\n1000|900500\n2048\n");

    auto remove = Prepared("DELETE FROM t WHERE k > 500 COMMIT INTERVAL 97");
    remove->Execute();
    EXPECT_EQ(remove->RowsAffected(), 1547);
    EXPECT_EQ(state(), "501|0|500\n501|0|500\n100|45050\n501\n");
    Run("INSERT INTO t (k, g, m) SELECT k + 3000, g + 3000, 'new' FROM t WHERE k < 300");
    EXPECT_EQ(Select("SELECT COUNT(*), SUM(g) FROM t WHERE g >= 3000"), "300|944850\n");
    EXPECT_EQ(Select("SELECT COUNT(*) FROM t WHERE m LIKE 'memo of%'"), "501\n");
    EXPECT_EQ(Select("SELECT COUNT(*) FROM t WHERE m LIKE 'new%'"), "300\n");
}

TEST_F(SqlDataChangeTest, DefaultCommitIntervalFollowsTheRecordSize) {
    Run("CREATE TABLE t (k INTEGER, a CHAR(250), b CHAR(250), c CHAR(250), d CHAR(250), "
        "v INTEGER, r INTEGER NOT NULL)");
    auto probe = Prepared("SELECT k FROM t");
    const std::int32_t recordSize =
        probe->MainQuery().SourceTables.front()->Cursor->GetRecordSize();
    const std::int32_t interval = 262140 / recordSize;
    ASSERT_LT(interval, 300);
    Run("INSERT INTO t (k, v, r) VALUES (0, 0, 0)");
    for (int n = 0; n < 9; ++n)
        Run("INSERT INTO t (k, v, r) SELECT k + " + std::to_string(1 << n) + ", v, r FROM t");
    // The row after the first intermediate commit that cannot take its NULL stops the UPDATE:
    // what came before the commit stays, the rows after it go back.
    Run("UPDATE t SET v = NULL WHERE k = " + std::to_string(interval + 5));
    EXPECT_NE(Raised([&] { Run("UPDATE t SET r = v + 1"); }).Code, 0);
    EXPECT_EQ(Select("SELECT COUNT(*) FROM t WHERE r > 0"), std::to_string(interval) + "\n");
    EXPECT_EQ(Select("SELECT MAX(k) FROM t WHERE r > 0"), std::to_string(interval - 1) + "\n");
}

TEST_F(SqlDataChangeTest, InsideTheApplicationsTransactionNothingIsCommittedOrRolledBack) {
    Run("CREATE TABLE t (k INTEGER, v INTEGER, r INTEGER NOT NULL)");
    for (const char* row : {"1, 1", "2, NULL", "3, 3"})
        Run(std::string("INSERT INTO t VALUES (") + row + ", 0)");
    directory_->StartTransaction();
    EXPECT_NE(Raised([&] { Run("UPDATE t SET r = v"); }).Code, 0);
    EXPECT_TRUE(directory_->InTransaction());
    EXPECT_EQ(Select("SELECT k, r FROM t ORDER BY k"), "1|1\n2|0\n3|0\n");
    directory_->Rollback();
    EXPECT_EQ(Select("SELECT k, r FROM t ORDER BY k"), "1|0\n2|0\n3|0\n");
}

// A table the transaction keeps open between statements holds rows its files do not show yet:
// the next statement opens it as it stands, not as a corrupt file.
TEST_F(SqlDataChangeTest, EachStatementOfATransactionSeesTheRowsOfTheOnesBefore) {
    Run("CREATE TABLE t (k INTEGER, v CHARACTER(10))");
    directory_->StartTransaction();
    Run("INSERT INTO t VALUES (1, 'a')");
    Run("INSERT INTO t VALUES (2, 'b')");
    EXPECT_EQ(Select("SELECT k, v FROM t ORDER BY k"), "1|a\n2|b\n");
    directory_->Rollback();
    EXPECT_EQ(Select("SELECT k FROM t"), "");
    directory_->StartTransaction();
    Run("INSERT INTO t VALUES (3, 'c')");
    Run("INSERT INTO t VALUES (4, 'd')");
    directory_->Commit(true);
    EXPECT_EQ(Select("SELECT k FROM t ORDER BY k"), "3\n4\n");
}

// The engine's own lock waits are short here: a statement that waits on a lock fails at once.
class SqlFailedChangeTest : public SqlDataChangeTest {
protected:
    SqlFailedChangeTest() : saved_(engine::CurrentEngineSettings()) {
        engine::CurrentEngineSettings().structuralLockAttempts = 3;
        engine::CurrentEngineSettings().structuralLockWaitMs = 0;
        Run("CREATE TABLE items (id INTEGER NOT NULL, country CHARACTER(3), q INTEGER, "
            "PRIMARY KEY (id))");
        Run("CREATE INDEX items_country ON items (country)");
        for (const char* row : {"1, 'de', 3", "2, NULL, 4", "3, 'fr', 6"})
            Run(std::string("INSERT INTO items VALUES (") + row + ")");
        Run("CREATE TABLE tags (id AUTOINC, name VARCHAR(20) NOT NULL, PRIMARY KEY (id))");
        Run("INSERT INTO tags (name) VALUES ('a')");
    }
    ~SqlFailedChangeTest() override { engine::CurrentEngineSettings() = saved_; }

    static constexpr const char* kItems = "SELECT id, country, q FROM items ORDER BY id";
    static constexpr const char* kItemsBefore = "1|de|3\n2|NULL|4\n3|fr|6\n";

    engine::EngineSettings saved_;
};

// Ranking the conditions counts index keys; the pages it read must not keep the table's read
// lock, which the statement's own commit then waited on until it failed.
TEST_F(SqlFailedChangeTest, AConditionPartlyServedByAnIndexChangesRowsAtTheFirstTry) {
    const struct {
        const char* statement;
        std::int32_t rows;
        const char* after;
    } cases[] = {
        {"DELETE FROM items WHERE country IS NOT NULL AND q * 2 = 7", 0, kItemsBefore},
        {"UPDATE items SET q = 0 WHERE country IS NOT NULL AND q * 2 = 12", 1,
         "1|de|3\n2|NULL|4\n3|fr|0\n"},
        {"INSERT INTO items SELECT id + 10, country, q FROM items "
         "WHERE country IS NOT NULL AND q * 2 = 6",
         1, "1|de|3\n2|NULL|4\n3|fr|6\n11|de|3\n"},
        {"DELETE FROM items WHERE country IS NOT NULL AND q * 2 = 6", 1, "2|NULL|4\n3|fr|6\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.statement);
        std::int32_t rows = -1;
        EXPECT_EQ(Raised([&] { rows = Change(c.statement); }).Message, "");
        EXPECT_EQ(rows, c.rows);
        EXPECT_EQ(Select(kItems), c.after);
        Run("DELETE FROM items");
        for (const char* row : {"1, 'de', 3", "2, NULL, 4", "3, 'fr', 6"})
            Run(std::string("INSERT INTO items VALUES (") + row + ")");
    }
}

// A statement that reads a memo of a table a cursor keeps open loads the value's blocks under the
// table's read lock. The lock must go with the read: left to the table, it kept every later
// commit of the session waiting on it until the commit failed, even one over another table.
TEST_F(SqlFailedChangeTest, AMemoReadByAStatementLeavesNoReadLockBehind) {
    Run("CREATE TABLE notes (id INTEGER, body BLOB(0,1))");
    Run("INSERT INTO notes VALUES (1, 'a memo long enough to need a block of its own')");
    const struct {
        const char* statement;
        const char* rows;
    } cases[] = {
        {"SELECT * FROM notes WHERE id = 1", nullptr},
        {"SELECT id, body FROM notes", nullptr},
        {"SELECT id FROM notes WHERE body LIKE 'a memo%'", "1\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.statement);
        // Opened after the memo was written, so that the statement reads its blocks from the
        // file; the table stays open beyond the statement as long as the cursor does.
        engine::TDataCursor keeper(*directory_);
        keeper.SetTableName("notes");
        keeper.Open();
        const std::string rows = Select(c.statement);
        if (c.rows != nullptr) {
            EXPECT_EQ(rows, c.rows);
        }
        EXPECT_FALSE(keeper.Table()->ReadLockHeld());
        for (const auto& [change, rowsChanged] : {std::pair{"DELETE FROM tags WHERE id = 99", 0},
                                                  std::pair{"UPDATE notes SET id = 1", 1}}) {
            std::int32_t changed = -1;
            EXPECT_EQ(Raised([&] { changed = Change(change); }).Message, "") << change;
            EXPECT_EQ(changed, rowsChanged) << change;
        }
        EXPECT_EQ(keeper.GetRecordCount(), 1);
    }
}

// Another session's read lock keeps the statement's commit out; it takes the lock before the
// statement (nothing changed yet) or while the statement reads its last record (after it
// changed the others). Either way the statement fails, and every table is as before it,
// readable and writable, here (also through a cursor that kept the table open) and in a fresh
// session.
TEST_F(SqlFailedChangeTest, AStatementWhoseCommitFailsLeavesEveryTableAsItWas) {
    const struct {
        const char* statement;
        std::int32_t lockAtRecord;  // 0: before the statement
    } cases[] = {
        {"DELETE FROM items WHERE q = 4", 0},
        {"UPDATE items SET q = q + 1 WHERE q < 5", 3},
        {"DELETE FROM items WHERE q < 5", 3},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.statement);
        // Keeps the table open in this session, with its buffers, beyond the statement.
        engine::TDataCursor keeper(*directory_);
        keeper.SetTableName("items");
        keeper.Open();
        engine::TDataSession other;
        engine::TDataDirectory* otherDirectory = other.OpenDirectory("other", folder_.Path());
        {
            engine::TDataCursor reader(*otherDirectory);
            reader.SetTableName("items");
            reader.Open();
            if (c.lockAtRecord == 0) reader.BeginRead();
            auto statement = Prepared(c.statement);
            statement->SetProgressCallback([&](std::int32_t record, std::uint16_t, bool&) {
                if (record == c.lockAtRecord) reader.BeginRead();
            });
            EXPECT_EQ(Raised([&] { statement->Execute(); }).Code, engine::errGeneralLockFailure);
            reader.EndRead();
        }
        other.CloseDirectory(otherDirectory);

        EXPECT_FALSE(directory_->InTransaction());
        EXPECT_EQ(Select(kItems), kItemsBefore);
        EXPECT_EQ(keeper.GetRecordCount(), 3);
        EXPECT_EQ(Change("INSERT INTO tags (name) VALUES ('b')"), 1);
        EXPECT_EQ(Select("SELECT name FROM tags ORDER BY name"), "a\nb\n");
        EXPECT_EQ(Change("UPDATE items SET q = q WHERE id = 2"), 1);

        engine::TDataSession fresh;
        fresh.SetPrivateDir(folder_.Path());
        engine::TDataDirectory* freshDirectory = fresh.OpenDirectory("fresh", folder_.Path());
        const auto freshSelect = [&](std::string_view text) {
            TQueryStatement statement(*freshDirectory);
            std::size_t offset = 0;
            statement.Prepare(text, offset);
            return RowsText(ReadRows(*statement.Execute()));
        };
        EXPECT_EQ(freshSelect(kItems), kItemsBefore);
        EXPECT_EQ(freshSelect("SELECT name FROM tags ORDER BY name"), "a\nb\n");
        fresh.CloseDirectory(freshDirectory);
        Run("DELETE FROM tags WHERE name = 'b'");
    }
}

// A statement keeps the target's writer locks from one row to the next; however it ends (done,
// aborted, or by an error after some rows were written) it gives them back: another session
// reads and changes the table at once.
// A statement that changed no row has nothing to write at its commit: another session's read
// lock does not make it fail, and the source an INSERT ... SELECT only read is not written.
TEST_F(SqlFailedChangeTest, AStatementThatChangedNothingCommitsBesideAReader) {
    Run("CREATE TABLE copies (id INTEGER, q INTEGER)");
    for (const char* statement :
         {"DELETE FROM items WHERE q = 99", "UPDATE items SET q = 0 WHERE q > 99"}) {
        SCOPED_TRACE(statement);
        engine::TDataSession other;
        engine::TDataDirectory* otherDirectory = other.OpenDirectory("other", folder_.Path());
        {
            engine::TDataCursor reader(*otherDirectory);
            reader.SetTableName("items");
            reader.Open();
            reader.BeginRead();
            EXPECT_EQ(Change(statement), 0);
            reader.EndRead();
        }
        other.CloseDirectory(otherDirectory);
        EXPECT_FALSE(directory_->InTransaction());
    }
    engine::TDataSession other;
    engine::TDataDirectory* otherDirectory = other.OpenDirectory("other", folder_.Path());
    {
        engine::TDataCursor reader(*otherDirectory);
        reader.SetTableName("items");
        reader.Open();
        reader.BeginRead();
        EXPECT_EQ(Change("INSERT INTO copies SELECT id, q FROM items WHERE q > 3"), 2);
        reader.EndRead();
    }
    other.CloseDirectory(otherDirectory);
    EXPECT_EQ(Select(kItems), kItemsBefore);
    EXPECT_EQ(Select("SELECT id, q FROM copies ORDER BY id"), "2|4\n3|6\n");
}

TEST_F(SqlFailedChangeTest, AStatementLeavesNoWriterLocksBehind) {
    enum class Ending { Done, Aborted, Raised };
    const struct {
        const char* statement;
        Ending ending;
        const char* after;
    } cases[] = {
        {"UPDATE items SET q = q + 1", Ending::Done, "3|16\n"},
        {"UPDATE items SET q = q + 1", Ending::Raised, "3|13\n"},
        {"INSERT INTO items SELECT id + 10, country, q FROM items", Ending::Raised, "3|13\n"},
        {"DELETE FROM items", Ending::Aborted, "1\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.statement);
        {
            auto statement = Prepared(c.statement);
            statement->SetProgressCallback([&](std::int32_t record, std::uint16_t, bool& abort) {
                if (record < 2) return;
                if (c.ending == Ending::Aborted) abort = true;
                if (c.ending == Ending::Raised) throw std::runtime_error("stopped");
            });
            try {
                statement->Execute();
            } catch (const std::runtime_error&) {
                EXPECT_EQ(c.ending, Ending::Raised);
            }
        }
        engine::TDataSession fresh;
        fresh.SetPrivateDir(folder_.Path());
        engine::TDataDirectory* freshDirectory = fresh.OpenDirectory("fresh", folder_.Path());
        {
            engine::TDataCursor reader(*freshDirectory);
            reader.SetTableName("items");
            reader.Open();
            EXPECT_NO_THROW(reader.BeginRead());
            reader.EndRead();
            TQueryStatement change(*freshDirectory);
            std::size_t offset = 0;
            change.Prepare("UPDATE items SET q = q WHERE id > 0", offset);
            EXPECT_NO_THROW(change.Execute());
            EXPECT_GE(change.RowsAffected(), 1);
        }
        fresh.CloseDirectory(freshDirectory);
        EXPECT_EQ(Select(c.ending == Ending::Aborted ? "SELECT COUNT(*) FROM items"
                                                     : "SELECT COUNT(*), SUM(q) FROM items"),
                  c.after);
        Run("DELETE FROM items");
        for (const char* row : {"1, 'de', 3", "2, NULL, 4", "3, 'fr', 6"})
            Run(std::string("INSERT INTO items VALUES (") + row + ")");
    }
}

// A given number moves the counter on: later rows count from it.
// INSERT ... SELECT over a join writes the rows the SELECT gives, in its order, converted to
// the target's columns: the same rows as copying the SELECT's result saved under a name. A join
// that reads the target itself still ends, having seen none of the rows it writes; a value the
// target refuses takes back every row.
TEST_F(SqlDataChangeTest, InsertSelectFromAJoinWritesTheRowsOfTheSelect) {
    Run("CREATE TABLE items (id INTEGER, maker INTEGER, v FLOAT, t CHAR(8))");
    Run("CREATE TABLE makers (id INTEGER, name CHAR(8), region INTEGER)");
    for (const char* row : {"3, 10, 1.5, 'Acme'", "1, 20, 2.5, 'bolt'", "4, NULL, 3.5, NULL",
                            "2, 10, 4.5, 'Acme'", "5, 30, 5.5, 'x'"})
        Run(std::string("INSERT INTO items VALUES (") + row + ")");
    for (const char* row : {"20, 'Bolt', 2", "10, 'Acme', 1", "30, NULL, 1", "10, 'Acme2', 2"})
        Run(std::string("INSERT INTO makers VALUES (") + row + ")");
    Run("CREATE TABLE copy (a INTEGER, b CHAR(3), c FLOAT)");
    Run("CREATE TABLE reference (a INTEGER, b CHAR(3), c FLOAT)");
    struct Case {
        const char* Columns;
        const char* From;
    };
    const Case cases[] = {
        {"i.id, m.name, i.v", "items i JOIN makers m ON i.maker = m.id"},
        {"i.id, m.name, i.v", "items i LEFT JOIN makers m ON i.maker = m.id WHERE i.v > 2"},
        {"i.id, m.name, m.region",
         "makers m, items i WHERE i.maker = m.id AND m.region = 1 NOJOINOPTIMIZE"},
        {"i.id * 10, m.name || 'zz', m.id + 0.25", "items i JOIN makers m ON i.t = m.name"},
        {"i.id, m.name, i.v",
         "items i JOIN makers m ON i.maker = m.id WHERE m.id IN (SELECT id FROM makers WHERE "
         "region = 2)"},
    };
    for (const Case& test : cases) {
        const std::string select = std::string("SELECT ") + test.Columns + " FROM " + test.From;
        SCOPED_TRACE(select);
        Run("DELETE FROM copy");
        Run("DELETE FROM reference");
        Run(std::string("SELECT ") + test.Columns + " INTO saved FROM " + test.From);
        EXPECT_EQ(Change("INSERT INTO reference SELECT * FROM saved"),
                  Change("INSERT INTO copy " + select));
        Run("DROP TABLE saved");
        const std::string expected = Select("SELECT * FROM reference");
        EXPECT_EQ(Select("SELECT * FROM copy"), expected);
        EXPECT_FALSE(expected.empty());
    }
    EXPECT_EQ(Change("INSERT INTO makers SELECT m.id + 1, i.t, 9 FROM items i JOIN makers m ON "
                     "i.maker = m.id"),
              6);
    EXPECT_EQ(Select("SELECT COUNT(*), SUM(id) FROM makers WHERE region = 9"), "6|96\n");

    Run("CREATE TABLE strict (a INTEGER, b CHAR(8) NOT NULL)");
    EXPECT_NE(Raised([&] {
                  Run("INSERT INTO strict SELECT i.id, m.name FROM items i LEFT JOIN makers m ON "
                      "i.maker = m.id AND m.region = 2");
              }).Code,
              0);
    EXPECT_EQ(Select("SELECT COUNT(*) FROM strict"), "0\n");
}

TEST_F(SqlDataChangeTest, NoAutoIncKeepsTheGivenNumbers) {
    Run("CREATE TABLE t (id AUTOINC, v INTEGER)");
    Run("INSERT INTO t (v) VALUES (10)");
    Run("INSERT INTO t (id, v) VALUES (50, 20) NOAUTOINC");
    Run("INSERT INTO t (v) VALUES (30)");
    EXPECT_EQ(Select("SELECT id, v FROM t ORDER BY v"), "1|10\n50|20\n51|30\n");
}

TEST_F(SqlDataChangeTest, MaxRowCountLimitsTheRowsCollected) {
    Run("CREATE TABLE t (k INTEGER, g INTEGER)");
    for (int k = 1; k <= 6; ++k)
        Run("INSERT INTO t VALUES (" + std::to_string(k) + ", " + std::to_string(k % 2) + ")");
    const auto limited = [&](std::string_view text, std::int32_t count) {
        auto statement = NewStatement();
        statement->SetMaxRowCount(count);
        std::size_t offset = 0;
        statement->Prepare(text, offset);
        return RowsText(ReadRows(*statement->Execute()));
    };
    EXPECT_EQ(limited("SELECT k FROM t", 0), "");
    EXPECT_EQ(limited("SELECT k FROM t ORDER BY k DESC", 3), "3\n2\n1\n");
    // The limit counts source rows, not groups; a one-row aggregate ignores it.
    EXPECT_EQ(limited("SELECT g, COUNT(*) FROM t GROUP BY g", 3), "0|1\n1|2\n");
    EXPECT_EQ(limited("SELECT COUNT(*), SUM(k) FROM t", 1), "6|21\n");
}

TEST_F(SqlDataChangeTest, ALiveResultEditsItsTable) {
    Run("CREATE TABLE t (k INTEGER, v INTEGER, PRIMARY KEY (k))");
    for (int k = 1; k <= 3; ++k) Run("INSERT INTO t VALUES (" + std::to_string(k) + ", 0)");
    auto live = NewStatement();
    live->SetRequestLive(true);
    std::size_t offset = 0;
    live->Prepare("SELECT v, k FROM t WHERE k > 1", offset);
    engine::TDataCursor& cursor = *live->Execute();
    ASSERT_TRUE(live->ResultIsLive());
    EXPECT_EQ(cursor.GetOwnFieldDesc(1).FieldName, "v");
    std::vector<std::uint8_t> record(cursor.GetRecordSize() + 16, 0);
    cursor.First();
    ASSERT_EQ(cursor.Next(record.data()), 0);
    const std::int32_t value = 7;
    cursor.SetField(1, record.data(), false, reinterpret_cast<const std::uint8_t*>(&value));
    cursor.ModifyRecord(record.data(), true, true);
    EXPECT_EQ(Select("SELECT k, v FROM t ORDER BY k"), "1|0\n2|7\n3|0\n");
}

TEST_F(SqlDataChangeTest, WithLocksReadsUnderTheSourcesReadLocks) {
    Run("CREATE TABLE t (k INTEGER)");
    Run("INSERT INTO t VALUES (4)");
    EXPECT_EQ(Select("SELECT k FROM t WITH LOCKS"), "4\n");
    Run("INSERT INTO t VALUES (5)");
    EXPECT_EQ(Select("SELECT SUM(k) FROM t"), "9\n");
}

}  // namespace
}  // namespace koralind::sql::statement_test
