// CREATE, ALTER and DROP of tables and indexes on real files, read back through the cursor.

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <map>
#include <string>
#include <variant>
#include <vector>

#include "engine/base/engine_error_codes.h"
#include "engine/cursor/data_cursor.h"
#include "engine/format/field_types.h"
#include "engine/table/table_definition_check.h"
#include "sql_statement_fixture.h"

namespace koralind::sql::statement_test {
namespace {

using namespace engine;
using Value = std::variant<std::monostate, std::int32_t, std::string>;

// Runs CREATE, ALTER and DROP statements through the fixture's Run and checks the outcome by
// opening the table again with a cursor, or by looking at the files themselves. The listing
// helpers turn records, fields and indexes into short strings, so a whole table state fits in one
// comparison. Each helper opens its own cursor and lets it go on return. That matters because a
// cursor left open on a table can make the next statement fail, so tests that keep one reset it
// before they change the table again. Refusals are caught with Raised and usually followed by a
// check that nothing changed.
class TableDefinitionTest : public SqlStatementTest {
protected:
    // The caller owns the open cursor, and the table stays open as long as the pointer lives. A
    // null directory means the fixture's own directory_.
    std::unique_ptr<TDataCursor> Open(const std::string& name,
                                      TDataDirectory* directory = nullptr) {
        auto cursor = std::make_unique<TDataCursor>(directory ? *directory : *directory_);
        cursor->SetTableName(name);
        cursor->Open();
        return cursor;
    }

    // Values go to fields by position, the first to field 1. An empty Value, or a field past the
    // end of a short row, keeps what InitRecord put there, which is how tests store nulls and let
    // AUTOINC pick a number.
    void Insert(const std::string& name, const std::vector<std::vector<Value>>& rows) {
        auto cursor = Open(name);
        for (const auto& row : rows) {
            std::vector<std::uint8_t> record(cursor->GetRecordSize());
            cursor->InitRecord(record.data());
            for (std::size_t i = 0; i < row.size(); ++i) {
                const auto number = static_cast<std::uint16_t>(i + 1);
                if (const auto* integer = std::get_if<std::int32_t>(&row[i])) {
                    std::uint8_t bytes[4];
                    // SetField takes raw bytes, so the integer is passed as its four bytes in
                    // memory.
                    std::memcpy(bytes, integer, 4);
                    cursor->SetField(number, record.data(), false, bytes);
                } else if (const auto* text = std::get_if<std::string>(&row[i])) {
                    // No length goes along with the text, only a pointer to a zero-terminated
                    // string.
                    cursor->SetField(number, record.data(), false,
                                     reinterpret_cast<const std::uint8_t*>(text->c_str()));
                }
            }
            cursor->InsertRecord(record.data(), false);
        }
    }

    // Every record in the order of the index, its fields joined by "|" ("-" for null).
    std::vector<std::string> Rows(const std::string& name, const std::string& index = {}) {
        // Without an index name the records come in the cursor's default order.
        auto cursor = Open(name);
        if (!index.empty()) cursor->SetIndexName(index);
        std::vector<std::string> rows;
        std::vector<std::uint8_t> record(cursor->GetRecordSize());
        // First stands before the first record, so the first Next delivers record one and nothing
        // is skipped.
        cursor->First();
        // A result other than 0 ends the loop, whether it means the end of the table or something
        // else.
        while (cursor->Next(record.data()) == 0) {
            std::string row;
            for (std::uint16_t field = 1; field <= cursor->GetFieldCount(); ++field) {
                const TFieldDescriptor descriptor = cursor->GetFieldDesc(field);
                // At least nine zeroed bytes: enough for the four-byte read below even when the
                // field is smaller, and one byte more than the stored size so that text stays
                // terminated.
                std::vector<std::uint8_t> value(std::max<std::size_t>(descriptor.StoredSize, 8) +
                                                1);
                bool isNull = true;
                cursor->GetField(field, record.data(), isNull, value.data());
                if (field > 1) row += "|";
                if (isNull) {
                    row += "-";
                } else if (descriptor.FieldType == fldString) {
                    row += reinterpret_cast<const char*>(value.data());
                } else {
                    // A type other than string is shown as the integer in its first four bytes.
                    // That suits the integer and AUTOINC columns listed here; a float or date
                    // column would need a branch of its own.
                    std::int32_t integer = 0;
                    std::memcpy(&integer, value.data(), 4);
                    row += std::to_string(integer);
                }
            }
            rows.push_back(row);
        }
        return rows;
    }

    // The fields as "name type[/subtype][(size)]" and the indexes as "name(field numbers)".
    std::string Fields(const std::string& name) {
        // Types appear as engine numbers, and a zero subtype or size is left out: an AUTOINC
        // column ID gives "ID 6/29", Name CHAR(20) gives "Name 1(20)".
        auto cursor = Open(name);
        std::string listed;
        for (std::uint16_t field = 1; field <= cursor->GetFieldCount(); ++field) {
            const TFieldDescriptor d = cursor->GetFieldDesc(field);
            if (!listed.empty()) listed += ", ";
            listed += d.FieldName + " " + std::to_string(d.FieldType);
            if (d.SubType != 0) listed += "/" + std::to_string(d.SubType);
            if (d.Size != 0) listed += "(" + std::to_string(d.Size) + ")";
        }
        return listed;
    }
    std::string Indexes(const std::string& name) {
        auto cursor = Open(name);
        std::string listed;
        // Slot 0 belongs to the primary index and the count covers only the others, hence the
        // inclusive bound. With byName and "by city" the count is 2 and slots 0, 1 and 2 are read.
        for (int index = 0; index <= cursor->GetIndexCount(); ++index) {
            // Slot 0 is passed over when the table has no primary index, so a table without
            // indexes gives an empty string.
            if (index == 0 && !cursor->HasPrimaryIndex()) continue;
            const TIndexDescriptor d = cursor->GetIndexDesc(index);
            if (!listed.empty()) listed += " ";
            listed += (index == 0 ? std::string("PRIMARY") : d.Name) + "(";
            for (int i = 0; i < d.FieldCount; ++i)
                listed += (i > 0 ? "," : "") + std::to_string(d.FieldNumbers[i]);
            listed += ")";
        }
        return listed;
    }
    bool Exists(const std::string& file) const { return std::filesystem::exists(Path(file)); }

    // People: ID integer (primary), Name string 20, City string 20; three rows.
    void CreatePeople() {
        // Bonn occurs twice on purpose of the refusal tests: a unique index or a primary key on
        // City alone must run into a repeated key.
        Run("CREATE TABLE people (ID INTEGER, Name CHAR(20), City CHAR(20), PRIMARY KEY (ID))");
        Insert("people", {{1, "Anna", "Bonn"}, {2, "Bernd", "Köln"}, {3, "carla", "Bonn"}});
    }
};

TEST_F(TableDefinitionTest, CreateTableWithEveryTypeAndAttribute) {
    // Open gives no password, so the session has to hold the one named in ENCRYPTED WITH before
    // the table is used.
    session_.AddPassword("pw");
    Run("CREATE TABLE items (ID AUTOINC, Name CHAR(30) DESCRIPTION 'The name' NOT NULL "
        "DEFAULT 'none' MIN 'a' MAX 'zzz' CHARCASE UPPER, Code VARCHAR(8) CHARCASE LOWER, "
        "Raw BYTES(6), Small SMALLINT, W WORD, Amount INTEGER DEFAULT '5' MIN '0' MAX '100', "
        "Price DECIMAL(12,2), Weight NUMERIC(10,3), Ratio FLOAT, Cost MONEY, Day DATE, "
        "Hour TIME, Stamp TIMESTAMP, Flag BOOLEAN, Notes BLOB(0,1), Picture BLOB(0,5), Tag BYTES, "
        "PRIMARY KEY (ID) DESCRIPTION 'Collection items' BLOB BLOCK SIZE 1024 "
        "ENCRYPTED WITH 'pw' USER MAJOR VERSION 2 USER MINOR VERSION 7)");
    // Several SQL types share an engine type and differ by subtype: MONEY is float 7 with subtype
    // 21, BLOB(0,1) is 3/22 and BLOB(0,5) is 3/26. NUMERIC and FLOAT both become plain 7, VARCHAR
    // is stored like CHAR, and BYTES without a size gets 10.
    EXPECT_EQ(Fields("items"),
              "ID 6/29, Name 1(30), Code 1(8), Raw 9(6), Small 5, W 12, Amount 6, Price 8, "
              "Weight 7, Ratio 7, Cost 7/21, Day 2, Hour 10, Stamp 11, Flag 4, Notes 3/22, "
              "Picture 3/26, Tag 9(10)");
    EXPECT_EQ(Indexes("items"), "PRIMARY(1)");
    auto cursor = Open("items");
    // Field numbers start at 1, so 2 is Name, 3 is Code, 7 is Amount and 8 is Price.
    const TFieldDescriptor name = cursor->GetFieldDesc(2);
    EXPECT_EQ(name.Description, "The name");
    EXPECT_TRUE(name.Required);
    EXPECT_EQ(name.DefaultValue, "none");
    EXPECT_EQ(name.MinValue, "a");
    EXPECT_EQ(name.MaxValue, "zzz");
    EXPECT_EQ(name.CaseConversion, ccUpperCase);
    EXPECT_EQ(cursor->GetFieldDesc(3).CaseConversion, ccLowerCase);
    EXPECT_FALSE(cursor->GetFieldDesc(3).Required);
    // Defaults are kept as text, even for an integer column.
    EXPECT_EQ(cursor->GetFieldDesc(7).DefaultValue, "5");
    // The scale of DECIMAL(12,2) lands in Decimals. The precision 12 is not in Size, which is why
    // the listing above shows Price as a bare 8.
    EXPECT_EQ(cursor->GetFieldDesc(8).Decimals, 2);
    EXPECT_EQ(cursor->GetDescription(), "Collection items");
    EXPECT_EQ(cursor->GetBlobBlockSize(), 1024);
    EXPECT_TRUE(cursor->GetEncrypted());
    EXPECT_EQ(cursor->GetUserMajorVersion(), 2);
    EXPECT_EQ(cursor->GetUserMinorVersion(), 7);
}

TEST_F(TableDefinitionTest, DefaultsOfCreateTable) {
    // No option is written, so each value below is what the statement fills in by itself,
    // including the absence of a primary index.
    Run("CREATE TABLE plain (a INTEGER)");
    auto cursor = Open("plain");
    EXPECT_FALSE(cursor->HasPrimaryIndex());
    EXPECT_EQ(cursor->GetBlobBlockSize(), 512);
    EXPECT_EQ(cursor->GetUserMajorVersion(), 1);
    EXPECT_EQ(cursor->GetUserMinorVersion(), 0);
    EXPECT_FALSE(cursor->GetEncrypted());
    EXPECT_EQ(cursor->GetLanguageID(), 0);
}

// The same definition through SQL and through the cursor gives the same files, byte for byte
// but for the time of the last header write.
std::string WithoutWriteTime(std::string file) {
    // The write time takes the eight bytes from offset 27 to 34 of the file.
    constexpr std::size_t kLastWriteAt = 27;
    // A file under 35 bytes has no complete time and comes back unchanged; replace would also
    // throw if the offset lay past the end. Zeroing keeps the length, so later bytes still line
    // up.
    if (file.size() >= kLastWriteAt + 8) file.replace(kLastWriteAt, 8, 8, '\0');
    return file;
}

TEST_F(TableDefinitionTest, TableCreatedBySqlEqualsTableCreatedByCursor) {
    Run("CREATE TABLE items (ID INTEGER, Name CHAR(20) NOT NULL DEFAULT 'x', Notes BLOB(0,1), "
        "Price DECIMAL(10,2), DESC PRIMARY KEY (ID, Name) COMPRESS DUPBYTE "
        "DESCRIPTION 'd' BLOB BLOCK SIZE 256 USER MAJOR VERSION 3)");
    engine::test::ScratchFolder otherFolder;
    // A second directory lets both tables bear the same name, so the files can be paired by name.
    TDataDirectory* other = session_.OpenDirectory("other", otherFolder.Path());
    TTableDefinitionRequest request;
    request.AllowNoPrimaryIndex = true;
    request.Description = "d";
    request.BlobBlockSize = 256;
    request.UserMajorVersion = 3;
    // Subtype and size default to 0, the value for fields that declare none.
    const auto field = [](std::uint16_t number, std::string name, std::uint8_t type,
                          std::uint8_t subtype = 0, std::uint8_t size = 0) {
        TFieldDescriptor descriptor;
        descriptor.FieldNumber = number;
        descriptor.FieldName = std::move(name);
        descriptor.FieldType = type;
        descriptor.SubType = subtype;
        descriptor.Size = size;
        return descriptor;
    };
    // The precision of DECIMAL(10,2) has no counterpart here, only Decimals below. The files can
    // still match because the SQL side does not store the 10 either.
    request.Fields = {field(1, "ID", fldInteger), field(2, "Name", fldString, 0, 20),
                      field(3, "Notes", fldBlob, fldstMemo), field(4, "Price", fldBCD)};
    // Fields is indexed from 0 while field numbers start at 1: Fields[1] is Name, number 2, and
    // Fields[3] is Price, number 4.
    request.Fields[1].Required = true;
    request.Fields[1].DefaultValue = "x";
    request.Fields[3].Decimals = 2;
    TIndexDefinition primary;
    primary.Descending = true;
    primary.Compression = icDuplicateByte;
    // These are field numbers, not vector positions: ID, then Name, in key order.
    primary.FieldNumbers = {1, 2};
    request.Indexes = {primary};
    {
        // The inner block ends the cursor's life before the files are read, so the comparison does
        // not look at a table still held open.
        TDataCursor cursor(*other);
        cursor.SetTableName("items");
        cursor.SetExclusive(true);
        cursor.CreateTable(request);
    }
    int compared = 0;
    for (const auto& entry : std::filesystem::directory_iterator(folder_.Path())) {
        const std::string file = entry.path().filename();
        SCOPED_TRACE(file);
        std::string sql = engine::test::ReadWholeFile(entry.path());
        std::string cursor = engine::test::ReadWholeFile(otherFolder / file);
        // Only the data file carries the write time; the other files must match in full.
        if (entry.path().extension() == ".DAT") {
            sql = WithoutWriteTime(sql);
            cursor = WithoutWriteTime(cursor);
        }
        // Comparing inside EXPECT_TRUE keeps binary contents out of a failure message; the trace
        // names the file instead.
        EXPECT_TRUE(sql == cursor);
        ++compared;
    }
    // A table with a BLOB column consists of three files. Without this count an empty folder would
    // pass with nothing compared.
    EXPECT_EQ(compared, 3);
    session_.CloseDirectory(other);
}

TEST_F(TableDefinitionTest, CreatingAnExistingTableFailsAndKeepsIt) {
    CreatePeople();
    // Keeping the raw bytes shows more than a row count: the refused statement must not touch even
    // the header.
    const std::string before = engine::test::ReadWholeFile(Path("people.DAT"));
    EXPECT_EQ(Raised([&] { Run("CREATE TABLE people (x INTEGER)"); }).Code, errTableExists);
    EXPECT_EQ(engine::test::ReadWholeFile(Path("people.DAT")), before);
    EXPECT_EQ(Rows("people").size(), 3u);
}

TEST_F(TableDefinitionTest, KeyColumnsTheTableLacksAreRefused) {
    EXPECT_EQ(Raised([&] { Run("CREATE TABLE t (a INTEGER, PRIMARY KEY (b))"); }).Message,
              "SQL error - Column b not found");
    // The unknown key column has to be noticed before a file is created.
    EXPECT_FALSE(Exists("t.DAT"));
    std::string columns;
    std::string key;
    // Builds "c1 SMALLINT, c2 SMALLINT, " up to c17 and the key "c1, c2" up to c17. The trailing
    // comma of the column list leads into PRIMARY KEY. Seventeen key columns are more than an
    // index may have.
    for (int i = 1; i <= 17; ++i) {
        columns += "c" + std::to_string(i) + " SMALLINT, ";
        key += (i > 1 ? ", c" : "c") + std::to_string(i);
    }
    EXPECT_EQ(
        Raised([&] { Run("CREATE TABLE wide (" + columns + "PRIMARY KEY (" + key + "))"); }).Code,
        errIndexLimits);
    EXPECT_FALSE(Exists("wide.DAT"));
    CreatePeople();
    EXPECT_EQ(Raised([&] { Run("CREATE INDEX byAge ON people (Name, Age)"); }).Message,
              "SQL error - Column Age not found");
    EXPECT_EQ(Raised([&] { Run("ALTER TABLE people REDEFINE PRIMARY KEY (Age)"); }).Message,
              "SQL error - Column Age not found");
    EXPECT_EQ(Indexes("people"), "PRIMARY(1)");
}

TEST_F(TableDefinitionTest, CreateIndexBuildsItWithItsOptions) {
    CreatePeople();
    Run("CREATE DESC NOCASE INDEX byName ON people (Name) COMPRESS TRAILBYTE");
    Run("CREATE UNIQUE INDEX 'by city' ON people (City, ID)");
    // Key fields keep the order of the statement, not of the table: (City, ID) gives 3,1. The
    // quotes allow a blank in the index name.
    EXPECT_EQ(Indexes("people"), "PRIMARY(1) byName(2) by city(3,1)");
    auto cursor = Open("people");
    const TIndexDescriptor byName = cursor->GetIndexDesc(1);
    EXPECT_TRUE(byName.Descending);
    EXPECT_TRUE(byName.CaseInsensitive);
    EXPECT_FALSE(byName.Unique);
    EXPECT_EQ(byName.Compression, icTrailingByte);
    EXPECT_TRUE(cursor->GetIndexDesc(2).Unique);
    cursor.reset();
    // Ignoring case and descending, carla comes before Bernd and Bernd before Anna.
    EXPECT_EQ(Rows("people", "byName"),
              (std::vector<std::string>{"3|carla|Bonn", "2|Bernd|Köln", "1|Anna|Bonn"}));
    // Bonn occurs twice, yet the unique index holds because ID is part of the key; ID also puts
    // record 1 before record 3.
    EXPECT_EQ(Rows("people", "by city"),
              (std::vector<std::string>{"1|Anna|Bonn", "3|carla|Bonn", "2|Bernd|Köln"}));
}

TEST_F(TableDefinitionTest, CreateIndexRefusals) {
    CreatePeople();
    // Records 1 and 3 both have Bonn, so City alone cannot be unique.
    EXPECT_EQ(Raised([&] { Run("CREATE UNIQUE INDEX byCity ON people (City)"); }).Code,
              errDuplicateKey);
    EXPECT_EQ(Rows("people").size(), 3u);
    // An open cursor is enough to make index creation fail. The test accepts any error code, since
    // only the refusal matters.
    auto held = Open("people");
    EXPECT_NE(Raised([&] { Run("CREATE INDEX byCity ON people (City)"); }).Code, 0);
    held.reset();
    // Neither failed attempt leaves an index behind.
    EXPECT_EQ(Indexes("people"), "PRIMARY(1)");
}

TEST_F(TableDefinitionTest, AlterTableAddsColumnsWhereAsked) {
    CreatePeople();
    // AT 1 puts Age in front and moves the old columns up by one; Zip has no AT and goes to the
    // end.
    Run("ALTER TABLE people ADD Age INTEGER AT 1, ADD Zip CHAR(5) DEFAULT '00000'");
    EXPECT_EQ(Fields("people"), "Age 6, ID 6, Name 1(20), City 1(20), Zip 1(5)");
    // The key still means ID, whose number changed from 1 to 2 when Age went in before it.
    EXPECT_EQ(Indexes("people"), "PRIMARY(2)");
    // The records written anew take the new column's default.
    EXPECT_EQ(Rows("people"),
              (std::vector<std::string>{"-|1|Anna|Bonn|00000", "-|2|Bernd|Köln|00000",
                                        "-|3|carla|Bonn|00000"}));
    EXPECT_EQ(Open("people")->GetFieldDesc(5).DefaultValue, "00000");
    // The table now has five columns and the highest position accepted is 5, so adding after the
    // last column is done by leaving AT out.
    EXPECT_EQ(Raised([&] { Run("ALTER TABLE people ADD More INTEGER AT 6"); }).Message,
              "SQL error - AT column position must be between 1 and 5");
    EXPECT_EQ(Raised([&] { Run("ALTER TABLE people ADD More INTEGER AT -1"); }).Message,
              "SQL error - AT column position must be between 1 and 5");
}

TEST_F(TableDefinitionTest, AlterTableRedefinesColumnsKeepingAndConvertingData) {
    Run("CREATE TABLE t (a CHAR(10), b CHAR(10), c INTEGER)");
    Insert("t", {{"12", "x", 1}, {"7", "y", 2}});
    // The text "12" becomes the number 12. Both print alike in Rows, so it is the field listing
    // that proves the new type.
    Run("ALTER TABLE t REDEFINE a INTEGER;");
    EXPECT_EQ(Fields("t"), "a 6, b 1(10), c 6");
    EXPECT_EQ(Rows("t"), (std::vector<std::string>{"12|x|1", "7|y|2"}));
    // With only a new name given, type and size stay as they were.
    Run("ALTER TABLE t REDEFINE b bee");
    EXPECT_EQ(Fields("t"), "a 6, bee 1(10), c 6");
    // Columns start as a, b (now bee), c. Renaming c to see and moving a to place 3 as aa gives
    // bee, see, aa, and each value travels with its column while 12 turns back into text.
    Run("ALTER TABLE t REDEFINE c INTEGER see, REDEFINE a aa CHAR(4) AT 3 DESCRIPTION 'moved'");
    EXPECT_EQ(Fields("t"), "bee 1(10), see 6, aa 1(4)");
    EXPECT_EQ(Rows("t"), (std::vector<std::string>{"x|1|12", "y|2|7"}));
    EXPECT_EQ(Open("t")->GetFieldDesc(3).Description, "moved");
    EXPECT_EQ(Raised([&] { Run("ALTER TABLE t REDEFINE zz INTEGER"); }).Message,
              "SQL error - Column zz not found");
}

TEST_F(TableDefinitionTest, AlterTableKeepsAutoIncrementValues) {
    Run("CREATE TABLE t (ID AUTOINC, Name CHAR(10), PRIMARY KEY (ID))");
    // The empty values leave ID to the engine, which assigns 1 and 2.
    Insert("t", {{Value{}, "a"}, {Value{}, "b"}});
    Run("ALTER TABLE t ADD Note CHAR(5) AT 1");
    EXPECT_EQ(Fields("t"), "Note 1(5), ID 6/29, Name 1(10)");
    EXPECT_EQ(Rows("t"), (std::vector<std::string>{"-|1|a", "-|2|b"}));
    // The next number must be 3: the counter has to survive the rewrite, or a restart at 1 would
    // collide with an existing key.
    Insert("t", {{"n", Value{}, "c"}});
    EXPECT_EQ(Rows("t").back(), "n|3|c");
}

TEST_F(TableDefinitionTest, AlterTableDropsColumns) {
    CreatePeople();
    Run("ALTER TABLE people DROP City, ADD Town CHAR(10)");
    EXPECT_EQ(Fields("people"), "ID 6, Name 1(20), Town 1(10)");
    // Town takes the place City had but none of its data, so it is null in each record.
    EXPECT_EQ(Rows("people"), (std::vector<std::string>{"1|Anna|-", "2|Bernd|-", "3|carla|-"}));
    EXPECT_EQ(Raised([&] { Run("ALTER TABLE people DROP City"); }).Message,
              "SQL error - Column City not found");
}

TEST_F(TableDefinitionTest, AlterTablePrimaryKeys) {
    CreatePeople();
    // ADD is meant for a table without a primary key; an existing one has to be redefined or
    // dropped first.
    EXPECT_EQ(Raised([&] { Run("ALTER TABLE people ADD PRIMARY KEY (Name)"); }).Message,
              "SQL error - Cannot REDEFINE the primary key using the ADD keyword");
    Run("ALTER TABLE people REDEFINE PRIMARY KEY (Name)");
    EXPECT_EQ(Indexes("people"), "PRIMARY(2)");
    // Both alterations of one statement apply.
    Run("ALTER TABLE people DROP PRIMARY KEY, ADD PRIMARY KEY (ID)");
    EXPECT_EQ(Indexes("people"), "PRIMARY(1)");
    // The key was never given the name pk, so the constraint name need not match for the drop to
    // work.
    Run("ALTER TABLE people DROP CONSTRAINT pk PRIMARY KEY");
    EXPECT_EQ(Indexes("people"), "");
    Run("ALTER TABLE people ADD PRIMARY KEY (City, ID)");
    EXPECT_EQ(Indexes("people"), "PRIMARY(3,1)");
}

// Without a data-lost callback a restructure would drop such records silently.
TEST_F(TableDefinitionTest, AlterTableRefusesToDeleteRecords) {
    CreatePeople();
    // A null Name breaks NOT NULL, and the repeated Bonn breaks a key on City, so the table is
    // ready for both refusals below.
    Insert("people", {{4, Value{}, "Ulm"}});
    const std::vector<std::string> before = Rows("people");
    EXPECT_EQ(Raised([&] { Run("ALTER TABLE people REDEFINE PRIMARY KEY (City)"); }).Message,
              "SQL error - ALTER TABLE would delete records whose keys repeat in index Primary");
    // No type is written, so the statement asks only for the NOT NULL check on the column as it
    // stands.
    EXPECT_EQ(Raised([&] { Run("ALTER TABLE people REDEFINE Name NOT NULL"); }).Message,
              "SQL error - ALTER TABLE would delete records that fail the checks of column Name");
    EXPECT_EQ(Rows("people"), before);
    EXPECT_EQ(Indexes("people"), "PRIMARY(1)");
    EXPECT_FALSE(Open("people")->GetFieldDesc(2).Required);
}

// The definition is checked before anything changes.
TEST_F(TableDefinitionTest, AnAlterationTheEngineRefusesChangesNothing) {
    CreatePeople();
    const std::string data = engine::test::ReadWholeFile(Path("people.DAT"));
    const std::string index = engine::test::ReadWholeFile(Path("people.IDX"));
    // Field names are compared without regard to case, so name clashes with Name. The valid ADD
    // before it is discarded too: a statement applies as a whole or not at all.
    EXPECT_EQ(Raised([&] { Run("ALTER TABLE people ADD Age INTEGER, ADD name CHAR(5)"); }).Code,
              errInvalidFieldName);
    // ID is still part of the primary key, which would be left pointing at a missing field.
    EXPECT_EQ(Raised([&] { Run("ALTER TABLE people DROP ID"); }).Code, errInvalidIndexField);
    EXPECT_EQ(Raised([&] { Run("ALTER TABLE people BLOB BLOCK SIZE 10"); }).Code, errBlobBlockSize);
    EXPECT_EQ(engine::test::ReadWholeFile(Path("people.DAT")), data);
    EXPECT_EQ(engine::test::ReadWholeFile(Path("people.IDX")), index);
    // A completed ALTER leaves a .DBK file unless NOBACKUP is given, so its absence shows that no
    // rewrite began.
    EXPECT_FALSE(Exists("people.DBK"));
    // A key column goes only with its key.
    Run("ALTER TABLE people DROP PRIMARY KEY, DROP ID");
    EXPECT_EQ(Fields("people"), "Name 1(20), City 1(20)");
    EXPECT_EQ(Indexes("people"), "");
}

TEST_F(TableDefinitionTest, AlterTableKeepsOptionsNotWritten) {
    Run("CREATE TABLE t (a INTEGER, DESCRIPTION 'kept' BLOB BLOCK SIZE 1024 "
        "USER MAJOR VERSION 4 USER MINOR VERSION 2)");
    Insert("t", {{1}, {2}});
    // Only the major version and the last AUTOINC value are named; description, block size and
    // minor version must come through as they were.
    Run("ALTER TABLE t USER MAJOR VERSION 5 LAST AUTOINC 100 NOBACKUP");
    auto cursor = Open("t");
    EXPECT_EQ(cursor->GetDescription(), "kept");
    EXPECT_EQ(cursor->GetBlobBlockSize(), 1024);
    EXPECT_EQ(cursor->GetUserMajorVersion(), 5);
    EXPECT_EQ(cursor->GetUserMinorVersion(), 2);
    EXPECT_EQ(cursor->GetLastAutoIncValue(), 100);
    // The table is released before the next statement alters it.
    cursor.reset();
    // An ALTER that names no change is accepted too.
    Run("ALTER TABLE t NOBACKUP");
    Run("ALTER TABLE t ADD b INTEGER NOBACKUP");
    EXPECT_FALSE(Exists("t.DBK"));
    // This one must come last: its backup file would stay and spoil the check above that NOBACKUP
    // leaves none.
    Run("ALTER TABLE t ADD c INTEGER");
    EXPECT_TRUE(Exists("t.DBK"));
    EXPECT_EQ(Rows("t"), (std::vector<std::string>{"1|-|-", "2|-|-"}));
}

TEST_F(TableDefinitionTest, DropIndexAndDropTable) {
    CreatePeople();
    Run("CREATE INDEX byName ON people (Name)");
    Run("CREATE INDEX byCity ON people (City)");
    Run("DROP INDEX people.byName");
    EXPECT_EQ(Indexes("people"), "PRIMARY(1) byCity(3)");
    // PRIMARY stands for the primary key here, which has no index name of its own.
    Run("DROP INDEX people.PRIMARY");
    EXPECT_EQ(Indexes("people"), "byCity(3)");
    EXPECT_EQ(Rows("people", "byCity").size(), 3u);
    EXPECT_EQ(Raised([&] { Run("DROP INDEX people.byName"); }).Code, errInvalidIndexName);
    // The table has to be named in front of the index; byCity exists, but the bare name is
    // refused.
    EXPECT_NE(Raised([&] { Run("DROP INDEX byCity"); }).Code, 0);
    Run("DROP TABLE people");
    EXPECT_FALSE(Exists("people.DAT"));
    EXPECT_FALSE(Exists("people.IDX"));
    EXPECT_NE(Raised([&] { Run("DROP TABLE people"); }).Code, 0);
}

TEST_F(TableDefinitionTest, TablesInMemoryAndInOtherFolders) {
    Run("CREATE TABLE MEMORY scratch (a INTEGER, PRIMARY KEY (a))");
    // The in-memory directory opened here sees the table made by the earlier statement, so such a
    // table outlives the statement that created it.
    TDataDirectory* memory = session_.OpenDirectory("MEMORY", "");
    EXPECT_TRUE(memory->TableExists("scratch", true));
    Run("CREATE INDEX i ON MEMORY scratch (a)");
    Run("DROP TABLE MEMORY scratch");
    EXPECT_FALSE(memory->TableExists("scratch", true));
    session_.CloseDirectory(memory);

    engine::test::ScratchFolder elsewhere;
    // A path inside the quoted table name selects the folder, so the table must appear there and
    // not in the fixture's directory.
    Run("CREATE TABLE '" + elsewhere.Path() + "/far' (a INTEGER)");
    EXPECT_TRUE(std::filesystem::exists(elsewhere / "far.DAT"));
    EXPECT_FALSE(Exists("far.DAT"));
    Run("DROP TABLE '" + elsewhere.Path() + "/far'");
    EXPECT_FALSE(std::filesystem::exists(elsewhere / "far.DAT"));
}

TEST_F(TableDefinitionTest, AScriptOfStatementsRunsOneAfterTheOther) {
    const std::string script =
        "CREATE TABLE a (x INTEGER, PRIMARY KEY (x));\n"
        "CREATE INDEX ix ON a (x);\n"
        "ALTER TABLE a ADD y CHAR(3);\n"
        "DROP INDEX a.ix";
    std::size_t offset = 0;
    int statements = 0;
    // Prepare moves offset past the statement it has read, and the loop depends on that to end.
    // The last statement has no semicolon and still brings offset to the end of the script.
    while (offset < script.size()) {
        auto statement = NewStatement();
        statement->Prepare(script, offset);
        // A definition statement yields no result cursor and counts no rows.
        EXPECT_EQ(statement->Execute(), nullptr);
        EXPECT_EQ(statement->RowsAffected(), 0);
        EXPECT_GE(statement->ExecutionTime(), 0);
        ++statements;
    }
    EXPECT_EQ(statements, 4);
    EXPECT_EQ(Fields("a"), "x 6, y 1(3)");
    EXPECT_EQ(Indexes("a"), "PRIMARY(1)");
}

}  // namespace
}  // namespace koralind::sql::statement_test
