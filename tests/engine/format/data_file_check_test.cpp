/*
 * Checks that CheckDataFile accepts a consistent table header with its field descriptors and file
 * size, and refuses tables that break one of its rules. TableFixture builds a table whose offsets,
 * record size and file length are derived from its fields, so a test starts from a passing state
 * and damages what it wants to see refused. The check returns 0 or a negated engine error code.
 * Separate tests cover the order of the checks, the limit of 1024 fields, an accepted language and
 * sort pair, and the field name rules of IsValidFieldName.
 */
#include "engine/format/data_file_check.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "engine/base/engine_error_codes.h"
#include "engine/format/record_layout.h"

namespace koralind::engine {
namespace {

// Builds a descriptor with SetStoredSize applied last, because the stored size is derived from the
// type and size assigned before it.
TFieldDescriptor CheckedField(std::uint16_t number, std::string name, std::uint8_t type,
                              std::uint8_t size = 0, std::uint8_t subType = fldstNone) {
    TFieldDescriptor field;
    field.FieldNumber = number;
    field.FieldName = std::move(name);
    field.FieldType = type;
    field.Size = size;
    field.SubType = subType;
    SetStoredSize(field);
    return field;
}

// A sound table of four fields holding five records.
struct TableFixture {
    TDataHeader header;
    std::vector<TFieldDescriptor> fields;
    std::uint64_t fileSize = 0;

    TableFixture() {
        fields = {
            CheckedField(1, "Id", fldInteger, 0, fldstAutoInc),
            CheckedField(2, "Title", fldString, 40),
            CheckedField(3, "Price", fldBCD),
            CheckedField(4, "Cover", fldBlob, 0, fldstGraphic),
        };
        fields[2].Decimals = 2;
        fields[2].DefaultValue = "0";
        fields[1].MinValue = "A";
        // Decimals was assigned after CheckedField had derived the stored values, so they are
        // derived again before the offsets are laid out.
        SetStoredSize(fields[2]);
        AssignFieldOffsets(fields);
        header.FieldCount = 4;
        header.BlobFieldCount = 1;
        header.RecordSize = static_cast<std::uint16_t>(ComputeRecordSize(fields));
        // Record numbers start at 1, so a next record of 6 means that five records exist, and the
        // file size below includes their 5 * 69 = 345 bytes.
        header.NextRecord = 6;
        fileSize = DataFileSize(fields.size(), header.RecordSize, header.NextRecord);
    }

    int Check() const { return CheckDataFile(header, fields, fileSize); }
};

TEST(DataFileCheckTest, SoundTablePasses) {
    TableFixture table;
    EXPECT_EQ(table.header.RecordSize, 9 + 42 + 9 + 9);
    EXPECT_EQ(table.Check(), 0);
}

TEST(DataFileCheckTest, EachBrokenRuleIsFound) {
    struct Case {
        const char* name;
        std::function<void(TableFixture&)> damage;
        int code;
    };
    // Each damage function changes an otherwise sound table, and the values derived from the
    // damaged one are not recalculated unless the function does so itself.
    const Case cases[] = {
        {"version 3", [](TableFixture& t) { t.header.Version = 3; }, -errWrongVersion},
        {"version 5", [](TableFixture& t) { t.header.Version = 5; }, -errWrongVersion},
        {"language without a locale", [](TableFixture& t) { t.header.LanguageID = 0x7FFF; },
         -errLanguageNotAvailable},
        {"phone-book order of English",
         [](TableFixture& t) {
             // Sort 1 passes with language 0x0407 but is refused with 0x0409, so the language and
             // the sort must be valid as a pair.
             t.header.LanguageID = 0x0409;
             t.header.SortID = 1;
         },
         -errLanguageNotAvailable},
        {"field count 0", [](TableFixture& t) { t.header.FieldCount = 0; }, -errHeaderCorrupt},
        {"field count not the descriptors'", [](TableFixture& t) { t.header.FieldCount = 3; },
         -errHeaderCorrupt},
        {"blank name", [](TableFixture& t) { t.fields[1].FieldName = ""; }, -errHeaderCorrupt},
        {"name starting with a digit", [](TableFixture& t) { t.fields[1].FieldName = "1st"; },
         -errHeaderCorrupt},
        {"name of 31 bytes", [](TableFixture& t) { t.fields[1].FieldName = std::string(31, 'x'); },
         -errHeaderCorrupt},
        {"duplicate name in other case", [](TableFixture& t) { t.fields[2].FieldName = "TITLE"; },
         -errHeaderCorrupt},
        {"duplicate non-ASCII name in other case",
         [](TableFixture& t) {
             // The two names differ in their UTF-8 bytes, C3 A9 against C3 89, so folding only
             // ASCII letters would miss this duplicate.
             t.fields[1].FieldName = "\xC3\xA9t\xC3\xA9";  // "été"
             t.fields[2].FieldName = "\xC3\x89T\xC3\x89";  // "ÉTÉ"
         },
         -errHeaderCorrupt},
        {"number not the position", [](TableFixture& t) { t.fields[1].FieldNumber = 3; },
         -errHeaderCorrupt},
        {"type 0", [](TableFixture& t) { t.fields[2].FieldType = fldUnknown; }, -errHeaderCorrupt},
        {"string of 251",
         [](TableFixture& t) {
             t.fields[1].Size = 251;
             // Keeps the stored size in step with the declared 251, which is one above the longest
             // string allowed.
             SetStoredSize(t.fields[1]);
         },
         -errHeaderCorrupt},
        {"declared size on a BLOB", [](TableFixture& t) { t.fields[3].Size = 4; },
         -errHeaderCorrupt},
        {"stored size not the type's", [](TableFixture& t) { t.fields[3].StoredSize = 2; },
         -errHeaderCorrupt},
        {"decimals on a string", [](TableFixture& t) { t.fields[1].Decimals = 1; },
         -errHeaderCorrupt},
        {"invalid default", [](TableFixture& t) { t.fields[2].DefaultValue = "abc"; },
         -errHeaderCorrupt},
        {"invalid maximum", [](TableFixture& t) { t.fields[0].MaxValue = "1.5"; },
         -errHeaderCorrupt},
        {"offset off the running offset", [](TableFixture& t) { t.fields[2].Offset += 1; },
         -errHeaderCorrupt},
        {"auto-increment not at 5", [](TableFixture& t) { t.fields[0].Offset = 9; },
         -errHeaderCorrupt},
        {"record size", [](TableFixture& t) { t.header.RecordSize += 1; }, -errHeaderCorrupt},
        {"BLOB field count", [](TableFixture& t) { t.header.BlobFieldCount = 0; },
         -errHeaderCorrupt},
        {"half a record at the end", [](TableFixture& t) { t.fileSize += 10; }, -errHeaderCorrupt},
        {"one record more than counted", [](TableFixture& t) { t.fileSize += t.header.RecordSize; },
         -errHeaderCorrupt},
        {"file shorter than its descriptors", [](TableFixture& t) { t.fileSize = 127; },
         -errHeaderCorrupt},
    };
    for (const Case& c : cases) {
        // A new fixture for each case keeps one case's damage from leaking into the next.
        TableFixture table;
        c.damage(table);
        EXPECT_EQ(table.Check(), c.code) << c.name;
    }
}

// The header breaks two rules at once, and the version error must win: the meaning of the other
// fields depends on the version.
TEST(DataFileCheckTest, VersionIsCheckedBeforeAnythingElse) {
    TableFixture table;
    table.header.Version = 3;
    table.header.FieldCount = 1025;
    EXPECT_EQ(table.Check(), -errWrongVersion);
}

// Tests both sides of the limit: 1025 consistent fields are refused, 1024 pass. Without the
// passing half, a mistake in the generated table could make the refusal look right.
TEST(DataFileCheckTest, MoreThan1024FieldsIsCorrupt) {
    std::vector<TFieldDescriptor> fields;
    for (std::uint16_t i = 1; i <= 1025; ++i)
        fields.push_back(CheckedField(i, "F" + std::to_string(i), fldSmallInt));
    AssignFieldOffsets(fields);
    TDataHeader header;
    header.FieldCount = 1025;
    header.RecordSize = static_cast<std::uint16_t>(ComputeRecordSize(fields));
    EXPECT_EQ(CheckDataFile(header, fields, DataFileSize(1025, header.RecordSize, 1)),
              -errHeaderCorrupt);

    // Removing the last field leaves the offsets of the others valid, so only the count and the
    // record size are brought up to date.
    fields.pop_back();
    header.FieldCount = 1024;
    header.RecordSize = static_cast<std::uint16_t>(ComputeRecordSize(fields));
    EXPECT_EQ(CheckDataFile(header, fields, DataFileSize(1024, header.RecordSize, 1)), 0);
}

TEST(DataFileCheckTest, InstalledLanguagePasses) {
    TableFixture table;
    table.header.LanguageID = 0x0407;  // German
    table.header.SortID = 1;           // phone-book order
    EXPECT_EQ(table.Check(), 0);
}

// A name has 1 to 30 bytes and may start with a letter, an underscore or a non-ASCII character,
// but not with a digit or a space. The last two cases are 30 and 31 bytes long.
TEST(DataFileCheckTest, FieldNameRules) {
    struct Case {
        const char* name;
        bool valid;
    };
    const Case cases[] = {
        {"Title", true},
        {"_x", true},
        {"\xC3\xA9t\xC3\xA9", true},
        {"", false},
        {"9a", false},
        {" a", false},
        {"abcdefghijabcdefghijabcdefghij", true},
        {"abcdefghijabcdefghijabcdefghijk", false},
    };
    for (const Case& c : cases) EXPECT_EQ(IsValidFieldName(c.name), c.valid) << c.name;
}

}  // namespace
}  // namespace koralind::engine
