// The statement object: one statement at a time from a text that holds several, its queries,
// the parameters in text order and their binding, and the language settings of a parse.

#include <chrono>
#include <cstring>
#include <filesystem>
#include <future>
#include <vector>

#include "engine/cursor/data_cursor.h"
#include "engine/expr/exp_token.h"
#include "engine/format/field_types.h"
#include "engine/io/table_file_routines.h"
#include "engine/lang/format_settings_lock.h"
#include "sql_statement_fixture.h"

namespace koralind::sql::statement_test {
namespace {

using namespace engine;

// Feeds SQL text to a statement object and checks what each call leaves behind: the offset and
// error position, the list of queries, the condition trees, the parameter list and, after Execute,
// the files of the result. Parse takes the offset by reference and moves it on when it succeeds,
// so a caller walks through a text by passing the same variable again. The parameter list points
// at nodes inside the trees, so a binding made by SetParams is checked by reading those nodes.
// SetParams reads raw bytes, which ParameterBuffer lays out and Param describes. The last tests
// execute statements on real tables and check that a result's files go when its statement does.
TEST_F(SqlStatementTest, PreparesOneStatementAtATimeFromATextOfSeveral) {
    const std::string text = "SELECT * FROM a; DELETE FROM b;\n  UPDATE c SET x = 1";
    auto statement = NewStatement();
    std::size_t offset = 0;
    statement->Parse(text, offset);
    EXPECT_EQ(statement->StatementType(), qkSelect);
    // The offset passes the semicolon and the blanks after it: the first statement ends at 15, so
    // the offset becomes 17, the D of DELETE. After the second it skips a line break and two
    // spaces as well, from the semicolon at 30 to 34.
    EXPECT_EQ(offset, text.find("DELETE"));
    statement->Parse(text, offset);
    EXPECT_EQ(statement->StatementType(), qkDelete);
    EXPECT_EQ(offset, text.find("UPDATE"));
    statement->Parse(text, offset);
    EXPECT_EQ(statement->StatementType(), qkUpdate);
    EXPECT_EQ(offset, text.size());
    // -1 stands for no error; 0 could not, as it is a valid position in the text.
    EXPECT_EQ(statement->ErrorPosition(), -1);
}

TEST_F(SqlStatementTest, OnlyOneSemicolonEndsAStatement) {
    const std::string text = "INSERT INTO t VALUES (1);; SELECT * FROM t";
    auto statement = NewStatement();
    std::size_t offset = 0;
    statement->Parse(text, offset);
    // The first semicolon is at 24 and the offset stops at 25, on the second one. The next Parse
    // therefore starts on a semicolon and fails there instead of treating it as an empty
    // statement.
    EXPECT_EQ(offset, text.find(";;") + 1);
    const RaisedError error = Raised([&] { statement->Parse(text, offset); });
    EXPECT_EQ(error.Message,
              "SQL error - SELECT, INSERT, UPDATE, DELETE, CREATE, ALTER, or DROP keyword "
              "expected, instead found ';'");
    EXPECT_EQ(statement->ErrorPosition(), static_cast<std::int64_t>(text.find(";;") + 1));
}

TEST_F(SqlStatementTest, AFailedStatementLeavesTheOffset) {
    const std::string text = "SELECT * FROM a; DELETE b; SELECT * FROM c";
    auto statement = NewStatement();
    // Starting in the middle of the text shows that the error position counts from the start of
    // the whole text: DELETE is at 17, the offset stays there, and the error is reported at 24,
    // where b stands in place of FROM. A caller that wants to go on after a failure has to move
    // the offset itself.
    std::size_t offset = text.find("DELETE");
    const std::size_t before = offset;
    const RaisedError error = Raised([&] { statement->Prepare(text, offset); });
    EXPECT_EQ(error.Code, 11949);
    EXPECT_EQ(offset, before);
    EXPECT_EQ(statement->ErrorPosition(), static_cast<std::int64_t>(text.find("b;")));
}

TEST_F(SqlStatementTest, AStatementParsedAgainStartsAfreshWithItsSettings) {
    auto statement = NewStatement();
    // Both settings are made before any Parse and must reach the main query of the second one too,
    // so they have to be kept by the statement and not only by the query of the moment.
    statement->SetRequestLive(true);
    statement->SetMaxRowCount(7);
    std::size_t offset = 0;
    statement->Parse("INSERT INTO t SELECT * FROM s WHERE a IN (SELECT b FROM u)", offset);
    // The INSERT, the SELECT that feeds it and the sub-select in IN make three. The second Parse
    // must drop them all, leaving one query with one result field.
    EXPECT_EQ(statement->Queries().size(), 3u);
    offset = 0;
    statement->Parse("SELECT x FROM t", offset);
    ASSERT_EQ(statement->Queries().size(), 1u);
    EXPECT_EQ(statement->MainQuery().ResultFields.size(), 1u);
    EXPECT_TRUE(statement->MainQuery().RequestLive);
    EXPECT_EQ(statement->MainQuery().MaxRowCount, 7);
}

TEST_F(SqlStatementTest, ResetKeepsRecordsTreesAndCallerSettings) {
    auto statement = Parse(
        "SELECT DISTINCT a INTO MEMORY r FROM t WHERE a = 1 ORDER BY 1 NOCASE "
        "LANGUAGE 'German (Standard)' ENCRYPTED WITH 'x'");
    TDataQuery& query = statement->MainQuery();
    query.RequestLive = true;
    query.MaxRowCount = 5;
    query.RowsAffected = 3;
    query.ExecutionTime = 1.5;
    // Reset puts flags, names, counters and table options back but leaves the lists and the
    // condition tree. Unlike a new Parse, it does not give an empty query: HasOrderBy is false
    // afterwards while OrderByFields still holds its entry, so the flag and the list must not be
    // taken for one another.
    query.Reset();
    EXPECT_EQ(query.Kind, qkNone);
    EXPECT_FALSE(query.Options.Distinct);
    EXPECT_FALSE(query.Options.IntoMemory);
    EXPECT_FALSE(query.Options.HasOrderBy);
    // The one option checked here that outlives Reset; the neighbouring ones are cleared.
    EXPECT_TRUE(query.Options.OrderByNoCase);
    EXPECT_EQ(query.TableName, "");
    EXPECT_EQ(query.RowsAffected, 0);
    EXPECT_EQ(query.ExecutionTime, 0);
    EXPECT_EQ(query.TableOptions.LanguageID, 0);
    // The defaults are not all zero, so filling the options with zeros would not do for a reset:
    // the block size returns to 512, the major version to 1 and the last number to -1.
    EXPECT_EQ(query.TableOptions.BlobBlockSize, 512);
    EXPECT_EQ(query.TableOptions.UserMajorVersion, 1);
    EXPECT_EQ(query.TableOptions.LastAutoInc, -1);
    EXPECT_FALSE(query.TableOptions.Encrypted);
    EXPECT_FALSE(query.Given.Language);
    EXPECT_TRUE(query.RequestLive);
    EXPECT_EQ(query.MaxRowCount, 5);
    EXPECT_EQ(query.ResultFields.size(), 1u);
    EXPECT_EQ(query.SourceTables.size(), 1u);
    EXPECT_EQ(query.OrderByFields.size(), 1u);
    EXPECT_TRUE(query.Condition);
}

TEST_F(SqlStatementTest, SubQueriesAreListedInTheOrderParsingCreatesThem) {
    auto statement = Parse(
        "INSERT INTO t SELECT * FROM s WHERE a IN (SELECT b FROM u WHERE c IN (SELECT d FROM v)) "
        "OR e IN (SELECT f FROM w)");
    const auto& queries = statement->Queries();
    ASSERT_EQ(queries.size(), 5u);
    // Index 0 is the INSERT itself. The order is depth first: v, nested inside the sub-select on
    // u, comes before w, which is written later at the outer level.
    EXPECT_EQ(queries[1]->SourceTables[0]->TableName, "s");
    EXPECT_EQ(queries[2]->SourceTables[0]->TableName, "u");
    EXPECT_EQ(queries[3]->SourceTables[0]->TableName, "v");
    EXPECT_EQ(queries[4]->SourceTables[0]->TableName, "w");
    // The SELECT that feeds the INSERT counts as a sub-query as well, so only index 0 is left out.
    for (std::size_t i = 1; i < queries.size(); ++i) EXPECT_TRUE(queries[i]->IsSubQuery);
}

TEST_F(SqlStatementTest, SubSelectsNestOnlyToALimit) {
    const auto nested = [](int depth) {
        std::string text = "SELECT * FROM t WHERE a = 1";
        // The outer condition a = 1 lets each level begin with AND, and the brackets are closed
        // together at the end. A depth of 2 gives three SELECTs and two closing brackets.
        for (int i = 0; i < depth; ++i) text += " AND a IN (SELECT a FROM t WHERE a = 1";
        return text + std::string(static_cast<std::size_t>(depth), ')');
    };
    // The outer query is not counted as a level, hence one query more than the limit.
    EXPECT_EQ(Parse(nested(kMaxSubQueryDepth))->Queries().size(), kMaxSubQueryDepth + 1u);
    EXPECT_EQ(ParseError(nested(kMaxSubQueryDepth + 1)).Message,
              "SQL error - Sub-select queries nested too deeply in WHERE or JOIN clause");
    // The limit has to be tested on the way down. A parser that first went through all 20000
    // levels by recursion could run out of stack before it reported anything.
    EXPECT_EQ(ParseError(nested(20000)).Code, 11949);
}

// Binding is by position and the query component numbers parameters in text order: a "?" in a
// sub-select written before a "?" of the outer query comes first.
TEST_F(SqlStatementTest, ParametersAreRegisteredInTextOrder) {
    auto statement = Parse(
        "SELECT * FROM a JOIN b ON a.k = b.k AND b.v = ? "
        "WHERE x IN (SELECT y FROM c WHERE z = ?) AND w = ? GROUP BY 1");
    const auto& parameters = statement->Parameters();
    ASSERT_EQ(parameters.size(), 3u);
    // The ON condition is joined to the WHERE condition by an AND, with ON as its left operand. So
    // where.First is the join part, and where.Second holds the IN test on its left and w = ? on
    // its right.
    const TExpToken& where = *statement->MainQuery().Condition;
    const TExpToken& join = *where.First;
    // These compare addresses, not contents: each entry must be the very node in the tree, or a
    // bound value would never reach the evaluation.
    EXPECT_EQ(parameters[0], join.Second->Second);
    const TDataQuery& sub = *statement->Queries()[1];
    EXPECT_EQ(parameters[1], sub.Condition->Second);
    EXPECT_EQ(parameters[2], where.Second->Second->Second);
}

TEST_F(SqlStatementTest, ParametersOfFunctionsFollowTheirWrittenOrder) {
    auto statement = Parse(
        "UPDATE t SET a = REPLACE(? WITH ? IN ?), b = POS(? IN ?) "
        "WHERE c = TRIM(LEADING ? FROM ?) AND d BETWEEN ? AND ? AND e IN (?, -?, ?)");
    const TDataQuery& query = statement->MainQuery();
    // Tree order and text order differ here. REPLACE and POS keep the operand written after IN in
    // First, and TRIM the one after FROM, although it is written last; the operands before it hang
    // from Second. Numbering the parameters by walking First before Second would bind them
    // wrongly.
    const TExpToken& replace = *query.UpdateValues[0]->Expression;
    const TExpToken& pos = *query.UpdateValues[1]->Expression;
    const TExpToken& where = *query.Condition;
    // AND groups to the left: where.First joins the TRIM comparison and the BETWEEN, and
    // where.Second is the IN.
    const TExpToken& trim = *where.First->First->Second;
    const TExpToken& between = *where.First->Second;
    const TExpToken& in = *where.Second;
    // The values of a list are chained through Second. In IN (?, -?, ?) the second link is the
    // minus sign, which has its own parameter in First and the third value in Second.
    const std::vector<TExpToken*> expected = {replace.Second,
                                              replace.Second->Second,
                                              replace.First,
                                              pos.Second,
                                              pos.First,
                                              trim.Second,
                                              trim.First,
                                              between.Second,
                                              between.Second->Second,
                                              in.Second,
                                              in.Second->Second->First,
                                              in.Second->Second->Second};
    EXPECT_EQ(statement->Parameters(), expected);
}

// Builds the byte block that SetParams reads. Each value starts with a flag byte, 1 for present
// and 0 for NULL, followed directly by its data without padding. The Add methods return the
// position of the flag byte, not of the data, and a position stays good when the vector grows,
// which a pointer would not.
class ParameterBuffer {
public:
    // A NULL still takes its four data bytes, so the entry is five bytes long either way.
    std::size_t AddInteger(std::int32_t value, bool present = true) {
        const std::size_t at = bytes_.size();
        bytes_.push_back(present ? 1 : 0);
        Append(&value, sizeof value);
        return at;
    }
    std::size_t AddText(const std::string& text) {
        const std::size_t at = bytes_.size();
        bytes_.push_back(1);
        // The terminating zero is stored too: "hello" takes six bytes after its flag, the size its
        // descriptor gives.
        Append(text.c_str(), text.size() + 1);
        return at;
    }
    // Only a length and an index go into the buffer; the content stays in a separate list of
    // blobs. Both numbers are written even when the value is absent.
    std::size_t AddBlob(bool present, std::uint32_t length, std::uint32_t index) {
        const std::size_t at = bytes_.size();
        bytes_.push_back(present ? 1 : 0);
        Append(&length, sizeof length);
        Append(&index, sizeof index);
        return at;
    }
    const std::vector<std::uint8_t>& Bytes() const { return bytes_; }

private:
    void Append(const void* data, std::size_t size) {
        const auto* begin = static_cast<const std::uint8_t*>(data);
        bytes_.insert(bytes_.end(), begin, begin + size);
    }
    std::vector<std::uint8_t> bytes_;
};

// The offset is the one an Add method returned, so it points at the flag byte. The size is that of
// the data without the flag.
TParamDescriptor Param(std::uint8_t type, std::int32_t size, std::size_t offset) {
    TParamDescriptor param;
    param.Type = type;
    param.Size = size;
    param.Offset = offset;
    return param;
}

TEST_F(SqlStatementTest, SetParamsBindsValuesByPosition) {
    auto statement = Parse("UPDATE t SET a = ?, b = ?, c = ?, d = ? WHERE e = ?");
    ParameterBuffer buffer;
    const std::vector<std::vector<std::uint8_t>> blobs = {{}, {1, 2, 3, 4, 5}};
    // A braced list is evaluated from left to right, so the Add calls fill the buffer in parameter
    // order. The entries start at 0, 5, 12, 21 and 30, and the buffer ends at 35.
    const std::vector<TParamDescriptor> params = {
        Param(fldInteger, 4, buffer.AddInteger(42)), Param(fldString, 6, buffer.AddText("hello")),
        Param(fldBlob, 0, buffer.AddBlob(true, 3, 1)),
        Param(fldBlob, 0, buffer.AddBlob(false, 2, 1)),
        Param(fldInteger, 4, buffer.AddInteger(0, false))};
    EXPECT_EQ(statement->SetParams(params, {buffer.Bytes(), blobs}), 0);
    const auto& tokens = statement->Parameters();
    EXPECT_EQ(tokens[0]->Type, fldInteger);
    EXPECT_EQ(tokens[0]->Read<std::int32_t>(), 42);
    EXPECT_FALSE(tokens[0]->IsNull);
    EXPECT_EQ(tokens[1]->Type, fldString);
    // The size keeps the terminating zero, while String() gives the text without it.
    EXPECT_EQ(tokens[1]->Size, 6);
    EXPECT_EQ(tokens[1]->String(), "hello");
    EXPECT_EQ(tokens[2]->Type, fldBlob);
    // The length in the buffer decides, not that of the blob: index 1 counts from zero and names
    // the five-byte entry, of which the first three bytes are bound.
    EXPECT_EQ(tokens[2]->Size, 3);
    EXPECT_EQ(std::memcmp(tokens[2]->Data(), blobs[1].data(), 3), 0);
    EXPECT_TRUE(tokens[3]->IsNull);
    // A NULL blob still takes over the length written in the buffer.
    EXPECT_EQ(tokens[3]->Size, 2);
    EXPECT_TRUE(tokens[4]->IsNull);
}

TEST_F(SqlStatementTest, SetParamsRefusesWhatItCannotBind) {
    const std::string internal = "SQL error - Internal parameter error";
    auto none = Parse("DELETE FROM t");
    // No descriptors for a statement without parameters is a valid call; one descriptor too many,
    // as below, is an error.
    EXPECT_EQ(none->SetParams({}, {}), 0);
    ParameterBuffer buffer;
    const TParamDescriptor one = Param(fldInteger, 4, buffer.AddInteger(1));
    EXPECT_EQ(Raised([&] { none->SetParams({&one, 1}, {buffer.Bytes(), {}}); }).Message, internal);

    auto statement = Parse("DELETE FROM t WHERE a = ? AND b = ?");
    // The buffer is five bytes long. An entry at offset 3 would need a flag and four data bytes,
    // ending at 8.
    const std::vector<TParamDescriptor> outside = {one, Param(fldInteger, 4, 3)};
    EXPECT_EQ(Raised([&] {
                  statement->SetParams(outside, {buffer.Bytes(), {}});
              }).Message,
              internal);
    // Binding is not all or nothing: the first parameter keeps the value bound before the second
    // one failed, which is itself still without a type. After an error the caller has to bind
    // every parameter again before relying on them.
    EXPECT_EQ(statement->Parameters()[0]->Read<std::int32_t>(), 1);
    EXPECT_TRUE(statement->Parameters()[1]->Type == fldUnknown);

    ParameterBuffer blob;
    const TParamDescriptor missing = Param(fldBlob, 0, blob.AddBlob(true, 4, 2));
    const std::vector<std::vector<std::uint8_t>> blobs = {{1, 2, 3, 4}};
    EXPECT_EQ(Raised([&] {
                  statement->SetParams({&missing, 1}, {blob.Bytes(), blobs});
              }).Message,
              internal);
    ParameterBuffer longer;
    const TParamDescriptor tooLong = Param(fldBlob, 0, longer.AddBlob(true, 5, 0));
    EXPECT_EQ(Raised([&] {
                  statement->SetParams({&tooLong, 1}, {longer.Bytes(), blobs});
              }).Message,
              internal);
}

TEST_F(SqlStatementTest, ParsingPutsTheFormatSettingsBackAndReleasesTheirLock) {
    session_.LanguageID = 0x0407;
    platform::FormatSettings before;
    LockFormatSettings();
    SaveFormatSettings(before);
    UnlockFormatSettings();
    // One text parses, one breaks off at its end and one inside an open sub-select, so the
    // settings and the lock have to come back on the way out through an error as well.
    for (const char* text : {"SELECT a FROM t", "SELECT a FROM", "DELETE FROM t WHERE a IN ("}) {
        SCOPED_TRACE(text);
        auto statement = NewStatement();
        std::size_t offset = 0;
        Raised([&] { statement->Parse(text, offset); });
        // Asked from another thread on purpose: a lock that its holder may take again would let
        // this thread through even if Parse had kept it.
        auto other = std::async(std::launch::async, [] {
            platform::FormatSettings settings;
            LockFormatSettings();
            SaveFormatSettings(settings);
            UnlockFormatSettings();
            return settings;
        });
        ASSERT_EQ(other.wait_for(std::chrono::seconds(10)), std::future_status::ready);
        EXPECT_EQ(other.get(), before);
    }
}

// A temporary result that cannot outgrow a small bound is held in memory, with no files to
// create and remove; one that could is written to disk. Either leaves nothing behind, and a copy
// of the result goes to disk, as the statement asked for no memory table.
TEST_F(SqlStatementTest, ASmallResultIsHeldInMemoryAndALargeOneOnDisk) {
    Run("CREATE TABLE t (id INTEGER, name VARCHAR(200), note BLOB(0,1))");
    for (int i = 0; i < 40; ++i)
        Run("INSERT INTO t (id, name, note) VALUES (" + std::to_string(i) + ", 'n', 'memo')");
    struct Case {
        const char* Text;
        bool InMemory;
    };
    // The first SELECT can give no more than the 40 rows of t, the second pairs them to 40 * 40 =
    // 1600 rows with the columns of both sides.
    for (const Case& c : {Case{"SELECT * FROM t WHERE id < 30 ORDER BY name", true},
                          Case{"SELECT * FROM t a, t b ORDER BY a.name", false}}) {
        SCOPED_TRACE(c.Text);
        // Copied into strings outside the block, because the names are needed after the statement
        // and its cursor are gone.
        std::string resultName;
        std::string resultPath;
        {
            auto statement = Prepared(c.Text);
            TDataCursor* result = statement->Execute();
            ASSERT_NE(result, nullptr);
            EXPECT_EQ(result->InMemory(), c.InMemory);
            // An in-memory table's files are named without a folder.
            resultName = result->TableName();
            resultPath = result->Directory().Path() + resultName;
            // The file list is searched by bare name for a table in memory and by full path for
            // one on disk; the second argument selects which kind is meant.
            EXPECT_EQ(FileExistsInList(c.InMemory ? resultName : resultPath, c.InMemory), true);
            EXPECT_EQ(std::filesystem::exists(resultPath), !c.InMemory);
            if (c.InMemory) {
                statement->CopyResultToTable(Path("copy"));
                EXPECT_TRUE(std::filesystem::exists(Path("copy.DAT")));
                EXPECT_EQ(Select("SELECT COUNT(*) FROM copy"), "30\n");
            }
        }
        // Both places are checked in either case, so a result that left something in the place it
        // was not meant for would show up too.
        EXPECT_FALSE(FileExistsInList(resultName, true));
        EXPECT_FALSE(std::filesystem::exists(resultPath));
    }
}

// Sessions on one thread give their temporary tables names from one counter: an in-memory
// result must see the other session's, whose files carry no folder, and take the next name.
TEST_F(SqlStatementTest, SmallResultsOfTwoSessionsOnOneThreadTakeNamesOfTheirOwn) {
    Run("CREATE TABLE t (id INTEGER)");
    Run("INSERT INTO t (id) VALUES (1)");
    TDataSession otherSession;
    TDataDirectory* otherDirectory = otherSession.OpenDirectory("sql", folder_.Path());
    {
        auto first = Prepared("SELECT * FROM t ORDER BY id");
        // Made directly on the other session's directory, so it has to be destroyed before that
        // directory is closed; the inner block sees to that.
        TQueryStatement second(*otherDirectory);
        std::size_t offset = 0;
        second.Prepare("SELECT * FROM t ORDER BY id", offset);
        const TDataCursor* firstResult = first->Execute();
        // The first result must still exist at this point. Were its statement gone already, its
        // name would be free again and two equal names would prove nothing.
        const TDataCursor* secondResult = second.Execute();
        EXPECT_TRUE(firstResult->InMemory());
        EXPECT_TRUE(secondResult->InMemory());
        EXPECT_NE(firstResult->TableName(), secondResult->TableName());
    }
    otherSession.CloseDirectory(otherDirectory);
}

}  // namespace
}  // namespace koralind::sql::statement_test
