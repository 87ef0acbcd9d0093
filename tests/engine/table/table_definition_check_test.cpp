/*
 * Runs table definitions through CheckTableDefinition, which completes the definition in place or
 * raises an engine error at the first broken rule. Most tests take the sound BookTable, change one
 * thing and look at either the completed fields and indexes or the code and message that
 * CheckBooks catches. Two case tables face each other: one holds values just past a limit, the
 * other the limits themselves. Further tests fix the order of the checks, the language in which
 * value texts are read, the restoring of format settings, and CheckFieldDefinitions, which checks
 * a field list without a table definition.
 */
#include "engine/table/table_definition_check.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "engine/base/engine_error.h"
#include "engine/lang/format_settings_lock.h"
#include "platform/format_settings.h"
#include "tests/engine/table/table_definition_builders.h"

namespace koralind::engine::tabledef_testing {
namespace {

using test::DeclaredField;
using test::DeclaredIndex;

// The expected messages below spell this name out by hand, so the two must change together.
constexpr const char* kCheckedTable = "BOOKS";
constexpr std::uint16_t kGerman = 0x0407;

// A sound table: an auto-increment key, a title, a price and a cover picture, with a primary
// index over the key and a non-unique index over the title.
TTableDefinitionRequest BookTable() {
    TTableDefinitionRequest definition;
    // Tests reach these by position: Fields[0] to Fields[3] are Id, Title, Price and Cover,
    // Indexes[0] is the primary index and Indexes[1] is ByTitle. Numbers from 5 up are free for
    // the fields that cases add.
    definition.Fields = {DeclaredField(1, "Id", fldInteger),
                         DeclaredField(2, "Title", fldString, 40),
                         DeclaredField(3, "Price", fldBCD), DeclaredField(4, "Cover", fldBlob)};
    definition.Fields[0].SubType = fldstAutoInc;
    definition.Fields[2].Decimals = 2;
    definition.Indexes = {DeclaredIndex("", {1}), DeclaredIndex("ByTitle", {2})};
    return definition;
}

// The code and the message text (without the engine prefix) of what the action raised.
struct Raised {
    // Stays 0 when nothing was raised, which is how the passing cases are recognised.
    int code = 0;
    std::string message;
};

// Catches engine errors only; an exception of another type passes through and fails the test.
Raised RaisedBy(const std::function<void()>& action) {
    try {
        action();
    } catch (const EOSTRELEngineError& error) {
        // Taken from the first error entry instead of what(), which keeps the engine prefix out of
        // the compared text.
        return {error.ErrorCode(), error.Errors(0).Message};
    }
    return {};
}

// The definition is changed in place, and changes made before a rule fails remain in it
// afterwards.
Raised CheckBooks(TTableDefinitionRequest& definition) {
    return RaisedBy([&] { CheckTableDefinition(definition, kCheckedTable); });
}

TEST(TableDefinitionCheckTest, CompletesFieldsAndIndexes) {
    TTableDefinitionRequest definition = BookTable();
    // Blanks and tabs around a name are trimmed.
    definition.Fields[1].FieldName = "  Title \t";
    definition.Fields[1].Decimals = 3;  // only BCD fields keep a scale
    definition.Fields[3].Size = 77;     // only strings and byte fields keep a declared size
    // The declared size of 9 means nothing for this type and comes back as 0, with the stored size
    // fixed at 2.
    definition.Fields.push_back(DeclaredField(5, "Pages", fldSmallInt, 9));
    definition.Fields.push_back(DeclaredField(6, "Isbn", fldBytes, 13));
    definition.Fields.push_back(DeclaredField(7, "Shelved", fldTimestamp));
    definition.Fields[6].Calculated = true;  // only result tables have calculated columns
    // The primary index has no name of its own: whatever is declared comes back empty.
    definition.Indexes[0].Name = "Anything";
    // Field number 0 ends the list, so field 2 behind it is dropped and the key covers fields 5
    // and 6 only.
    definition.Indexes.push_back(DeclaredIndex("  Shelf ", {5, 6, 0, 2}, true));
    // One direction per declared number; the list is cut to the two fields that remain.
    definition.Indexes.back().FieldDescending = {true, false, true, true};

    CheckTableDefinition(definition, kCheckedTable);

    struct Expected {
        const char* name;
        std::uint8_t size, decimals, storedSize;
        std::uint16_t offset;
    };
    // A string stores one byte more than its size, and each field from Title on takes one byte
    // beyond its stored size: Title at 9 needs 41 + 1, so Price is at 51, and 8 + 1 more puts
    // Cover at 60. The auto-increment Id is the exception: it lies at 5 and its four bytes end
    // just where Title starts.
    const Expected expected[] = {
        {"Id", 0, 0, 4, 5},       {"Title", 40, 0, 41, 9}, {"Price", 0, 2, 8, 51},
        {"Cover", 0, 0, 8, 60},   {"Pages", 0, 0, 2, 69},  {"Isbn", 13, 0, 13, 72},
        {"Shelved", 0, 0, 8, 86},
    };
    ASSERT_EQ(definition.Fields.size(), std::size(expected));
    for (std::size_t i = 0; i < std::size(expected); ++i) {
        SCOPED_TRACE(expected[i].name);
        const TFieldDescriptor& field = definition.Fields[i];
        EXPECT_EQ(field.FieldName, expected[i].name);
        EXPECT_EQ(field.Size, expected[i].size);
        EXPECT_EQ(field.Decimals, expected[i].decimals);
        EXPECT_EQ(field.StoredDecimals, expected[i].decimals);
        EXPECT_EQ(field.StoredSize, expected[i].storedSize);
        EXPECT_EQ(field.Offset, expected[i].offset);
        EXPECT_FALSE(field.Calculated);
    }

    const TIndexDefinition& primary = definition.Indexes[0];
    EXPECT_EQ(primary.Name, "");
    // The declaration left Unique false; the primary index is made unique regardless.
    EXPECT_TRUE(primary.Unique);
    // Each key field takes its stored size plus one byte.
    EXPECT_EQ(primary.KeyLength, 4 + 1);
    EXPECT_EQ(definition.Indexes[1].KeyLength, 41 + 1 + 4);  // non-unique: the logical id too
    const TIndexDefinition& shelf = definition.Indexes[2];
    EXPECT_EQ(shelf.Name, "Shelf");
    EXPECT_EQ(shelf.FieldNumbers, (std::vector<std::uint16_t>{5, 6}));
    EXPECT_EQ(shelf.FieldDescending, (std::vector<bool>{true, false}));
    // This index is unique, so no logical id is added: 3 + 14 = 17 bytes.
    EXPECT_EQ(shelf.KeyLength, 2 + 1 + 13 + 1);
}

TEST(TableDefinitionCheckTest, NonUniqueIndexOverOneIntegerHasKeyLengthNine) {
    TTableDefinitionRequest definition = BookTable();
    definition.Indexes.push_back(DeclaredIndex("ById", {1}));
    CheckTableDefinition(definition, kCheckedTable);
    // Four bytes for the integer, one beside it and four for the logical id that keeps equal keys
    // apart.
    EXPECT_EQ(definition.Indexes[2].KeyLength, 9);
}

TEST(TableDefinitionCheckTest, NamesAreCutToThirtyBytesAtACharacterBoundary) {
    TTableDefinitionRequest definition = BookTable();
    definition.Fields[1].FieldName = std::string(31, 'T');
    // The two-byte character covers bytes 30 and 31. Cutting at 30 would leave half of it, so the
    // whole character goes and 29 bytes remain.
    definition.Fields[2].FieldName = std::string(29, 'P') + "\xC3\xA9";  // 31 bytes, "é" last
    definition.Indexes[1].Name = std::string(29, 'I') + "\xC3\xA9";
    CheckTableDefinition(definition, kCheckedTable);
    EXPECT_EQ(definition.Fields[1].FieldName, std::string(30, 'T'));
    EXPECT_EQ(definition.Fields[2].FieldName, std::string(29, 'P'));
    EXPECT_EQ(definition.Indexes[1].Name, std::string(29, 'I'));
}

TEST(TableDefinitionCheckTest, ValueTextsAreCheckedAsStored) {
    TTableDefinitionRequest definition = BookTable();
    // Value texts are cut at 50 bytes, not at the 40 that Title declares. A string field takes any
    // text, so this one raises nothing.
    definition.Fields[1].DefaultValue = std::string(60, 'x');
    definition.Fields.push_back(DeclaredField(5, "Ratio", fldFloat));
    // 1e47, a float; cut to its stored 50 bytes it would end in "e-", which is none.
    definition.Fields[4].MaxValue = "1" + std::string(47, '0') + "e-0";
    // The text is cut first and checked afterwards: 51 bytes that were a valid number become 50
    // that are not. The cut text stays in the definition although the check failed.
    EXPECT_EQ(CheckBooks(definition).code, errInvalidValidityCheck);
    EXPECT_EQ(definition.Fields[1].DefaultValue, std::string(50, 'x'));
    EXPECT_EQ(definition.Fields[4].MaxValue, "1" + std::string(47, '0') + "e-");
}

TEST(TableDefinitionCheckTest, EachBrokenRuleRaisesItsCodeWithItsNames) {
    using Change = std::function<void(TTableDefinitionRequest&)>;
    // One change to a fresh BookTable, with the code and the full message it must lead to.
    struct Case {
        const char* name;
        Change change;
        int code;
        std::string message;
    };
    // Already as long as a name may be, so any suffix falls off in the cut and two names built on
    // it become equal.
    const std::string longName(30, 'L');
    const std::string password = "Password provided for table 'BOOKS' is invalid";
    const std::string language =
        "The language driver for table 'BOOKS' is not available or installed";
    const std::string fieldLimits =
        "Maximum or minimum limits on number of fields, auto-increment field value, or field size "
        "exceeded in table 'BOOKS'";
    const std::string indexLimits =
        "Maximum or minimum limits on number of indexes or fields in an index exceeded in table "
        "'BOOKS'";
    const std::string blockSize =
        "Too many blob fields or invalid blob block size specified for table 'BOOKS'";
    // Where two fields clash, the message names the one earlier in the array: " TITLE" on field 4
    // is reported as 'Title'. The same holds for a repeated field number and for clashing index
    // names.
    auto fieldName = [](const std::string& name) {
        return "Invalid or duplicate field name '" + name + "' specified for table 'BOOKS'";
    };
    auto definitionOf = [](const std::string& field) {
        return "Invalid field definition specified for the field '" + field + "' in table 'BOOKS'";
    };
    auto validityOf = [](const std::string& field) {
        return "Invalid default, min or max validity check, or expression specified for '" + field +
               "' in table 'BOOKS'";
    };
    auto indexName = [](const std::string& index) {
        return "Invalid secondary index name '" + index + "' specified for table 'BOOKS'";
    };
    auto indexExists = [](const std::string& index) {
        return "The secondary index '" + index + "' already exists for table 'BOOKS'";
    };
    auto keySize = [](const std::string& index) {
        return "Invalid key size specified in index '" + index + "' for table 'BOOKS'";
    };
    // Adds fields 5, 6 and 7. In a key a string takes its size plus 2 bytes, so the first two give
    // 252 each and lastSize brings the sum to the wanted length.
    auto addStrings = [](TTableDefinitionRequest& d, std::uint8_t lastSize) {
        d.Fields.push_back(DeclaredField(5, "A", fldString, 250));
        d.Fields.push_back(DeclaredField(6, "B", fldString, 250));
        d.Fields.push_back(DeclaredField(7, "C", fldString, lastSize));
    };
    auto encrypt = [](TTableDefinitionRequest& d, std::string text) {
        d.Encrypted = true;
        d.Password = std::move(text);
    };
    const Case cases[] = {
        {"password of 16 bytes", [&](auto& d) { encrypt(d, "0123456789abcdef"); },
         errInvalidPassword, password},
        {"password of blanks", [&](auto& d) { encrypt(d, "   "); }, errInvalidPassword, password},
        {"password of 8 characters in 16 bytes",
         [&](auto& d) {
             // Eight characters of two bytes each. The limit counts bytes, so this is as long as
             // the 16 plain letters above and is refused too.
             encrypt(d, "\xC3\xA4\xC3\xA4\xC3\xA4\xC3\xA4\xC3\xA4\xC3\xA4\xC3\xA4\xC3\xA4");
         },
         errInvalidPassword, password},
        {"language without a locale", [](auto& d) { d.LanguageID = 0x7FFF; },
         errLanguageNotAvailable, language},
        {"phone-book order of English",
         [](auto& d) {
             // The sort must exist for the language: 1 is refused here but accepted with German in
             // the passing cases.
             d.LanguageID = 0x0409;
             d.SortID = 1;
         },
         errLanguageNotAvailable, language},
        {"1025 fields",
         [](auto& d) {
             // 1021 fields on top of the four of BookTable.
             for (std::uint16_t n = 5; n <= 1025; ++n)
                 d.Fields.push_back(DeclaredField(n, "F" + std::to_string(n), fldInteger));
         },
         errFieldLimits, fieldLimits},
        {"no fields", [](auto& d) { d.Fields.clear(); }, errFieldLimits, fieldLimits},
        {"last auto-increment value -2", [](auto& d) { d.LastAutoIncValue = -2; }, errFieldLimits,
         fieldLimits},
        {"31 secondary indexes",
         [](auto& d) {
             // Thirty indexes besides ByTitle make 31; the primary index is not counted.
             for (int i = 2; i <= 31; ++i)
                 d.Indexes.push_back(DeclaredIndex("I" + std::to_string(i), {2}));
         },
         errIndexLimits, indexLimits},
        {"BLOB block size 63", [](auto& d) { d.BlobBlockSize = 63; }, errBlobBlockSize, blockSize},
        {"BLOB block size 65536", [](auto& d) { d.BlobBlockSize = 65536; }, errBlobBlockSize,
         blockSize},
        {"blank field name", [](auto& d) { d.Fields[1].FieldName = "  "; }, errInvalidFieldName,
         fieldName("")},
        {"field name starting with a digit", [](auto& d) { d.Fields[1].FieldName = "1st"; },
         errInvalidFieldName, fieldName("1st")},
        {"field names differing in case", [](auto& d) { d.Fields[3].FieldName = " TITLE"; },
         errInvalidFieldName, fieldName("Title")},
        {"field names equal in their first 30 bytes",
         [&](auto& d) {
             d.Fields[1].FieldName = longName + "a";
             d.Fields[2].FieldName = longName + "b";
         },
         errInvalidFieldName, fieldName(longName)},
        {"field number twice", [](auto& d) { d.Fields[3].FieldNumber = 2; },
         errInvalidFieldDefinition, definitionOf("Title")},
        {"field type 0", [](auto& d) { d.Fields[2].FieldType = fldUnknown; },
         errInvalidFieldDefinition, definitionOf("Price")},
        {"field type 16", [](auto& d) { d.Fields[2].FieldType = 16; }, errInvalidFieldDefinition,
         definitionOf("Price")},
        {"string of 251", [](auto& d) { d.Fields[1].Size = 251; }, errInvalidFieldDefinition,
         definitionOf("Title")},
        {"bytes of 251",
         [](auto& d) { d.Fields.push_back(DeclaredField(5, "Raw", fldBytes, 251)); },
         errInvalidFieldDefinition, definitionOf("Raw")},
        {"bytes of 0", [](auto& d) { d.Fields.push_back(DeclaredField(5, "Raw", fldBytes, 0)); },
         errInvalidFieldDefinition, definitionOf("Raw")},
        {"type 15 of 0",
         [](auto& d) { d.Fields.push_back(DeclaredField(5, "Raw", fldRawDeclared, 0)); },
         errInvalidFieldDefinition, definitionOf("Raw")},
        {"type 15 of 251",
         [](auto& d) { d.Fields.push_back(DeclaredField(5, "Raw", fldRawDeclared, 251)); },
         errInvalidFieldDefinition, definitionOf("Raw")},
        {"BCD scale 10", [](auto& d) { d.Fields[2].Decimals = 10; }, errInvalidFieldDefinition,
         definitionOf("Price")},
        {"default not an integer", [](auto& d) { d.Fields[0].DefaultValue = "abc"; },
         errInvalidValidityCheck, validityOf("Id")},
        {"minimum not a number", [](auto& d) { d.Fields[2].MinValue = "low"; },
         errInvalidValidityCheck, validityOf("Price")},
        {"maximum not a date",
         [](auto& d) {
             d.Fields.push_back(DeclaredField(5, "Added", fldDate));
             // Shaped like a date, but there is no month 13.
             d.Fields.back().MaxValue = "2024-13-45";
         },
         errInvalidValidityCheck, validityOf("Added")},
        {"index name starting with a digit", [](auto& d) { d.Indexes[1].Name = "2nd"; },
         errInvalidIndexName, indexName("2nd")},
        {"blank index name", [](auto& d) { d.Indexes[1].Name = " "; }, errInvalidIndexName,
         indexName("")},
        {"index names differing in case",
         [](auto& d) { d.Indexes.push_back(DeclaredIndex(" BYTITLE ", {3})); }, errIndexExists,
         indexExists("ByTitle")},
        {"index names equal in their first 30 bytes",
         [&](auto& d) {
             d.Indexes[1].Name = longName + "1";
             d.Indexes.push_back(DeclaredIndex(longName + "2", {3}));
         },
         errIndexExists, indexExists(longName)},
        {"17 key fields",
         [](auto& d) {
             // Booleans keep the key short, so the number of fields is the only limit broken; 16
             // of them pass.
             for (std::uint16_t n = 5; n <= 21; ++n)
                 d.Fields.push_back(DeclaredField(n, "F" + std::to_string(n), fldBoolean));
             d.Indexes[1].FieldNumbers = {5,  6,  7,  8,  9,  10, 11, 12, 13,
                                          14, 15, 16, 17, 18, 19, 20, 21};
         },
         errIndexLimits, indexLimits},
        {"key field that names no field",
         [](auto& d) {
             // The message gives the number that was not found, and calls the nameless primary
             // index 'Primary'.
             d.Indexes[0].FieldNumbers = {1, 99};
         },
         errInvalidIndexField,
         "Invalid field number '99' specified in index 'Primary' for table 'BOOKS'"},
        {"BLOB key field",
         [](auto& d) {
             d.Indexes[1].FieldNumbers = {2, 4};
         },
         errInvalidIndexFieldType,
         "Invalid field type specified for index 'ByTitle' in table 'BOOKS'"},
        {"secondary index without fields",
         [](auto& d) {
             // The 0 ends the list before field 2 is reached, which leaves a key of no fields.
             d.Indexes[1].FieldNumbers = {0, 2};
         },
         errInvalidKeySize, keySize("ByTitle")},
        {"primary index without fields", [](auto& d) { d.Indexes[0].FieldNumbers.clear(); },
         errInvalidKeySize, keySize("Primary")},
        {"no index list", [](auto& d) { d.Indexes.clear(); }, errInvalidKeySize,
         keySize("Primary")},
        {"unique key of 525 bytes",
         [&](auto& d) {
             // 19 + 2 = 21 brings the key to 525 bytes, one more than the longest allowed.
             addStrings(d, 19);
             d.Indexes[0].FieldNumbers = {5, 6, 7};  // 252 + 252 + 21
         },
         errInvalidKeySize, keySize("Primary")},
        {"non-unique key of 521 bytes and the logical id",
         [&](auto& d) {
             // 15 + 2 = 17 gives 521 bytes; the four of the logical id lift it to 525, so a
             // non-unique index reaches the limit four bytes sooner.
             addStrings(d, 15);
             d.Indexes[1].FieldNumbers = {5, 6, 7};  // 252 + 252 + 17
         },
         errInvalidKeySize, keySize("ByTitle")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A new definition for every case, since both the change and the check alter it.
        TTableDefinitionRequest definition = BookTable();
        c.change(definition);
        const Raised raised = CheckBooks(definition);
        EXPECT_EQ(raised.code, c.code);
        EXPECT_EQ(raised.message, c.message);
    }
}

// The counterpart of the refused cases: values here sit on the allowed side of a limit, so a bound
// that moves by one breaks one of the two tests.
TEST(TableDefinitionCheckTest, LimitsThemselvesPass) {
    using Change = std::function<void(TTableDefinitionRequest&)>;
    struct Case {
        const char* name;
        Change change;
    };
    const Case cases[] = {
        {"password of 15 bytes, blanks around",
         [](auto& d) {
             d.Encrypted = true;
             // Eighteen bytes as written, 15 once trimmed: the blanks go before the length is
             // measured. The next case passes with 40 bytes because it leaves Encrypted unset, and
             // the length rule applies to encrypted tables only.
             d.Password = "  0123456789abcde ";
         }},
        {"long password of an unscrambled table",
         [](auto& d) { d.Password = std::string(40, 'p'); }},
        {"language 0 with any sort", [](auto& d) { d.SortID = 7; }},
        {"German phone-book order",
         [](auto& d) {
             // Sort 1 exists for German, while the refused case pairs it with English.
             d.LanguageID = kGerman;
             d.SortID = 1;
         }},
        {"1024 fields",
         [](auto& d) {
             // 1020 fields on top of the four of BookTable.
             for (std::uint16_t n = 5; n <= 1024; ++n)
                 d.Fields.push_back(DeclaredField(n, "F" + std::to_string(n), fldBoolean));
         }},
        {"last auto-increment value kept", [](auto& d) { d.LastAutoIncValue = -1; }},
        {"30 secondary indexes",
         [](auto& d) {
             // 29 indexes besides ByTitle.
             for (int i = 2; i <= 30; ++i)
                 d.Indexes.push_back(DeclaredIndex("I" + std::to_string(i), {2}));
         }},
        {"BLOB block sizes 64", [](auto& d) { d.BlobBlockSize = 64; }},
        {"BLOB block sizes 65535", [](auto& d) { d.BlobBlockSize = 65535; }},
        {"string of 0 and of 250",
         [](auto& d) {
             // A string may declare size 0, unlike a byte field, where 0 is refused.
             d.Fields.push_back(DeclaredField(5, "Empty", fldString, 0));
             d.Fields.push_back(DeclaredField(6, "Full", fldString, 250));
         }},
        {"BCD scale 9", [](auto& d) { d.Fields[2].Decimals = 9; }},
        {"16 key fields",
         [](auto& d) {
             for (std::uint16_t n = 5; n <= 20; ++n)
                 d.Fields.push_back(DeclaredField(n, "F" + std::to_string(n), fldBoolean));
             d.Indexes[1].FieldNumbers = {5,  6,  7,  8,  9,  10, 11, 12,
                                          13, 14, 15, 16, 17, 18, 19, 20};
         }},
        {"unique key of 524 bytes",
         [](auto& d) {
             d.Fields.push_back(DeclaredField(5, "A", fldString, 250));
             d.Fields.push_back(DeclaredField(6, "B", fldString, 250));
             // 252 + 252 + 20 = 524, the longest key allowed.
             d.Fields.push_back(DeclaredField(7, "C", fldString, 18));
             d.Indexes[0].FieldNumbers = {5, 6, 7};
         }},
        {"non-unique key of 520 bytes and the logical id",
         [](auto& d) {
             d.Fields.push_back(DeclaredField(5, "A", fldString, 250));
             d.Fields.push_back(DeclaredField(6, "B", fldString, 250));
             // 252 + 252 + 16 = 520, and the logical id fills the remaining four bytes.
             d.Fields.push_back(DeclaredField(7, "C", fldString, 14));
             d.Indexes[1].FieldNumbers = {5, 6, 7};
         }},
        {"valid value texts",
         [](auto& d) {
             d.Fields[0].MinValue = "1";
             d.Fields[1].DefaultValue = "anything";
             // A decimal point, because this table keeps the default language; German would write
             // a comma.
             d.Fields[2].MaxValue = "99.95";
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TTableDefinitionRequest definition = BookTable();
        c.change(definition);
        EXPECT_EQ(CheckBooks(definition).code, 0);
    }
}

TEST(TableDefinitionCheckTest, ChecksRunInTheirOrder) {
    // Every table-level rule broken at once, plus one field and one index fault: mending one
    // fault at a time uncovers the next in order.
    TTableDefinitionRequest definition = BookTable();
    // No password is set, so this alone breaks the password rule.
    definition.Encrypted = true;
    definition.LanguageID = 0x7FFF;
    definition.LastAutoIncValue = -5;
    // Thirty more besides ByTitle, one above the limit.
    for (int i = 2; i <= 31; ++i)
        definition.Indexes.push_back(DeclaredIndex("I" + std::to_string(i), {2}));
    definition.BlobBlockSize = 10;
    definition.Fields[1].FieldName = "";
    definition.Indexes[1].FieldNumbers.clear();
    // Each pair holds the code expected before its mend runs, so the list reads as the order of
    // the checks: password, language, auto-increment value, index count, block size, then fields,
    // then indexes. To add a check, break its rule above and insert its pair at the matching
    // place.
    const std::vector<std::pair<int, std::function<void()>>> steps = {
        {errInvalidPassword, [&] { definition.Password = "secret"; }},
        {errLanguageNotAvailable, [&] { definition.LanguageID = 0; }},
        {errFieldLimits, [&] { definition.LastAutoIncValue = 0; }},
        {errIndexLimits, [&] { definition.Indexes.resize(2); }},
        {errBlobBlockSize, [&] { definition.BlobBlockSize = 512; }},
        {errInvalidFieldName, [&] { definition.Fields[1].FieldName = "Title"; }},
        {errInvalidKeySize, [&] { definition.Indexes[1].FieldNumbers = {2}; }},
    };
    // The same definition is checked again and again, so a failed check must leave it in a state
    // that can still be mended and checked.
    for (const auto& [code, mend] : steps) {
        EXPECT_EQ(CheckBooks(definition).code, code);
        mend();
    }
    EXPECT_EQ(CheckBooks(definition).code, 0);
    EXPECT_EQ(definition.Password, "secret");
}

// A field goes through all its checks before the next field is looked at. The bad default of field
// 1 is therefore reported, although the faults of fields 2 and 3 belong to checks that come
// earlier within a field.
TEST(TableDefinitionCheckTest, FieldChecksGoInArrayOrder) {
    TTableDefinitionRequest definition = BookTable();
    definition.Fields[1].Size = 251;             // 10000 on field 2
    definition.Fields[2].FieldName = "3rd";      // 10038 on field 3
    definition.Fields[0].DefaultValue = "text";  // 10006 on field 1
    const Raised raised = CheckBooks(definition);
    EXPECT_EQ(raised.code, errInvalidValidityCheck);
    EXPECT_NE(raised.message.find("'Id'"), std::string::npos);
}

// The same text is 12.5 in German, where the comma is the decimal sign, and no number at all in
// the default language.
TEST(TableDefinitionCheckTest, ValueTextsAreReadInTheTablesLanguage) {
    TTableDefinitionRequest german = BookTable();
    german.LanguageID = kGerman;
    german.Fields[2].DefaultValue = "12,5";
    EXPECT_EQ(CheckBooks(german).code, 0);

    TTableDefinitionRequest standard = BookTable();
    standard.Fields[2].DefaultValue = "12,5";
    EXPECT_EQ(CheckBooks(standard).code, errInvalidValidityCheck);
}

TEST(TableDefinitionCheckTest, FormatSettingsComeBackOnEveryPath) {
    // Format settings are shared state that the check switches to the table's language while it
    // reads value texts. They must be put back both when it returns and when it raises.
    const platform::FormatSettings before = platform::CurrentFormatSettings();
    TTableDefinitionRequest passing = BookTable();
    passing.LanguageID = kGerman;
    CheckTableDefinition(passing, kCheckedTable);
    EXPECT_EQ(platform::CurrentFormatSettings(), before);

    TTableDefinitionRequest failing = BookTable();
    failing.LanguageID = kGerman;
    // Fails while value texts are being read, so the exception leaves the check with the German
    // settings in force.
    failing.Fields[0].DefaultValue = "abc";
    EXPECT_EQ(CheckBooks(failing).code, errInvalidValidityCheck);
    EXPECT_EQ(platform::CurrentFormatSettings(), before);

    // The lock is free again: another thread could take it now.
    LockFormatSettings();
    UnlockFormatSettings();
}

TEST(TableDefinitionCheckTest, PrimaryIndexMayBeLeftOut) {
    TTableDefinitionRequest definition = BookTable();
    definition.AllowNoPrimaryIndex = true;
    // In a definition without the flag this same change raises errInvalidKeySize for 'Primary'.
    definition.Indexes[0].FieldNumbers.clear();
    CheckTableDefinition(definition, kCheckedTable);
    EXPECT_EQ(definition.Indexes[0].KeyLength, 0);
    EXPECT_TRUE(definition.Indexes[0].Unique);

    // A number naming no field ends the primary list instead of failing.
    definition.Indexes[0].FieldNumbers = {1, 99, 2};
    CheckTableDefinition(definition, kCheckedTable);
    EXPECT_EQ(definition.Indexes[0].FieldNumbers, std::vector<std::uint16_t>{1});
    EXPECT_EQ(definition.Indexes[0].KeyLength, 5);

    // Secondary indexes get no such leniency.
    definition.Indexes[1].FieldNumbers = {99};
    EXPECT_EQ(CheckBooks(definition).message,
              "Invalid field number '99' specified in index 'ByTitle' for table 'BOOKS'");

    TTableDefinitionRequest bare = BookTable();
    bare.AllowNoPrimaryIndex = true;
    bare.Indexes.clear();
    CheckTableDefinition(bare, kCheckedTable);
    // An empty list gains a primary entry without fields, so later code can count on Indexes[0].
    ASSERT_EQ(bare.Indexes.size(), 1u);
    EXPECT_EQ(bare.Indexes[0].KeyLength, 0);
}

TEST(TableDefinitionCheckTest, OwnFieldListsOfResultCursors) {
    // A cursor's own field list: checked in the table's language, offsets left to the cursor,
    // calculated columns kept for result tables only.
    std::vector<TFieldDescriptor> fields = {DeclaredField(1, "Title", fldString, 20),
                                            DeclaredField(2, "Total", fldFloat)};
    // Offsets that the layout would not produce, so any write to them shows.
    fields[0].Offset = 123;
    fields[1].Calculated = true;
    fields[1].Offset = 456;
    // Copied before the first check, while Total is still marked as calculated, so the second call
    // starts from the same input.
    std::vector<TFieldDescriptor> plain = fields;

    // The fourth argument decides whether offsets are assigned, the last whether calculated
    // columns keep their mark. The two leading zeros are language and sort.
    CheckFieldDefinitions(0, 0, fields, false, kCheckedTable, true);
    EXPECT_EQ(fields[0].Offset, 123);
    EXPECT_TRUE(fields[1].Calculated);
    // Stored sizes are completed even when offsets are left alone.
    EXPECT_EQ(fields[1].StoredSize, 8);

    CheckFieldDefinitions(0, 0, plain, false, kCheckedTable, false);
    EXPECT_FALSE(plain[1].Calculated);

    // With offsets assigned a calculated column takes no place in the stored record.
    std::vector<TFieldDescriptor> assigned = fields;
    assigned.push_back(DeclaredField(3, "Author", fldString, 10));
    CheckFieldDefinitions(0, 0, assigned, true, kCheckedTable, true);
    EXPECT_EQ(assigned[0].Offset, 9);
    // Total keeps its old offset, as the layout passes over it, and Author follows straight after
    // Title: 21 stored bytes plus one from offset 9 lead to 31.
    EXPECT_EQ(assigned[1].Offset, 456);
    EXPECT_EQ(assigned[2].Offset, 9 + 21 + 1);
}

}  // namespace
}  // namespace koralind::engine::tabledef_testing
