/*
 * Exercises the repair of damaged table headers, first on tables held in memory through callbacks,
 * then on a real file through TDataFile. Most tests damage a sound table, run the repair in
 * verify-only and repairing mode, and compare the reported texts. Verifying must report findings
 * without changing the table, while repairing must leave a table that CheckDataFile accepts
 * wherever the damage can be fixed. On the file, repaired header and descriptors are written,
 * closed and opened again to show that the result lasts.
 */
#include "engine/format/data_header_repair.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "engine/base/engine_error.h"
#include "engine/data/data_file.h"
#include "engine/format/data_file_check.h"
#include "engine/format/record_layout.h"
#include "tests/engine/data/data_file_test_support.h"

namespace koralind::engine {
namespace {

using Texts = std::vector<std::string>;

// Must agree with the fields that Table builds, since the file sizes and the expected repaired
// size are calculated from it.
constexpr std::uint16_t kRecordSize = 69;
// Offset of the first record: 127 bytes of header and 768 bytes for each of the four descriptors,
// 3199 in all. A table without records has exactly this length.
constexpr std::uint64_t kBase = 127 + 4 * 768;

// Id (auto-increment), Title (string of 40 at 9), Price (BCD at 51), Cover (BLOB at 60):
// records of 9 + 42 + 9 + 9 = 69 bytes.
struct Table {
    TDataHeader header;
    std::vector<TFieldDescriptor> fields;
    std::uint64_t fileSize = kBase;

    Table() {
        fields =
            testing::Numbered({testing::Field(1, "Id", fldInteger, 0, fldstAutoInc), testing::Field(2, "Title", fldString, 40),
                      testing::Field(3, "Price", fldBCD), testing::Field(4, "Cover", fldBlob, 0, fldstGraphic)});
        header.FieldCount = 4;
        header.RecordSize = kRecordSize;
        header.BlobFieldCount = 1;
    }
    // Sets the next record number and file length together so that they agree. Two records with 30
    // extra bytes give next record 3 and 3199 + 138 + 30 = 3367 bytes, the extra bytes standing
    // for a partial record.
    void HoldRecords(std::int32_t records, std::uint64_t extraBytes = 0) {
        header.NextRecord = records + 1;
        fileSize = kBase + static_cast<std::uint64_t>(records) * kRecordSize + extraBytes;
    }
};

// Collects what the repair did through its callbacks. A cut of 0 means that no bytes were removed
// from the end.
struct RepairRun {
    Texts log;
    std::uint64_t cut = 0;
};

// Runs the repair on the table itself, with callbacks that stand in for the file. They hold
// references to run and table, so they must not be used after this function returns.
RepairRun Repair(Table& table, bool verifyOnly) {
    RepairRun run;
    THeaderRepairActions actions;
    actions.Report = [&run](std::string_view text) { run.log.emplace_back(text); };
    // Reads the size at the time of the call, so a question asked after a cut gets the shortened
    // length and not the one from the start.
    actions.FileSize = [&table] { return table.fileSize; };
    actions.CutPartialRecord = [&](std::uint64_t remainder) {
        run.cut = remainder;
        table.fileSize -= remainder;
    };
    RepairDataHeader(table.header, table.fields, verifyOnly, actions);
    return run;
}

Texts WithEnding(const Texts& stems, std::string_view ending) {
    Texts texts;
    for (const std::string& stem : stems) texts.push_back(stem + std::string(ending));
    return texts;
}

// One kind of damage with the findings it must cause, in order. The same stems serve both modes;
// checkRepaired is called only after a repairing run.
struct FindingCase {
    const char* name;
    std::function<void(Table&)> damage;
    Texts stems;  // field findings end " in table header, error ...", table ones as given
    std::function<void(const Table&)> checkRepaired;
};

TEST(DataHeaderRepair, EachFindingIsReportedInBothModesAndFixedOnlyByRepair) {
    // One fault can cause several findings. A string cut to 250 takes 252 bytes instead of 42, so
    // everything behind it moves by 210: Price from 51 to 261, Cover from 60 to 270, and the
    // record size from 69 to 279.
    const FindingCase cases[] = {
        {"blank name",
         [](Table& t) { t.fields[1].FieldName = ""; },
         {"Invalid field name (blank) for field # 2",
          "Invalid field name (first character) for field <name>"},
         [](const Table& t) { EXPECT_EQ(t.fields[1].FieldName, "_Repaired_Fld2"); }},
        {"first character",
         [](Table& t) { t.fields[1].FieldName = "9Lives"; },
         {"Invalid field name (first character) for field 9Lives"},
         [](const Table& t) { EXPECT_EQ(t.fields[1].FieldName, "_9Lives"); }},
        {"too long",
         [](Table& t) { t.fields[1].FieldName = "T" + std::string(30, 'x'); },
         {"Invalid field name (too long) for field T" + std::string(30, 'x')},
         [](const Table& t) { EXPECT_EQ(t.fields[1].FieldName, "T" + std::string(29, 'x')); }},
        {"size above 250",
         [](Table& t) { t.fields[1].Size = 255; },
         {"Invalid field length for field Title", "Invalid field offset for field Price",
          "Invalid field offset for field Cover", "Invalid physical record length"},
         [](const Table& t) {
             EXPECT_EQ(t.fields[1].Size, 250);
             EXPECT_EQ(t.fields[1].StoredSize, 251);  // not the wrapped size of 255 + 1
             EXPECT_EQ(t.fields[2].Offset, 9 + 252);
             EXPECT_EQ(t.header.RecordSize, 9 + 252 + 9 + 9);
         }},
        {"size on a BCD field",
         [](Table& t) { t.fields[2].Size = 3; },
         {"Invalid field length for field Price"},
         [](const Table& t) { EXPECT_EQ(t.fields[2].Size, 0); }},
        {"value texts",
         [](Table& t) {
             // None of the three texts is a valid integer. Each gets its own finding, and repair
             // empties it instead of guessing a value.
             t.fields[0].DefaultValue = "abc";
             t.fields[0].MinValue = "x";
             t.fields[0].MaxValue = "y";
         },
         {"Invalid default value for field Id", "Invalid minimum value for field Id",
          "Invalid maximum value for field Id"},
         [](const Table& t) {
             EXPECT_EQ(t.fields[0].DefaultValue, "");
             EXPECT_EQ(t.fields[0].MinValue, "");
             EXPECT_EQ(t.fields[0].MaxValue, "");
         }},
        {"decimals on a string",
         [](Table& t) { t.fields[1].Decimals = 2; },
         {"Invalid field decimals for field Title"},
         [](const Table& t) { EXPECT_EQ(t.fields[1].StoredDecimals, 0); }},
        {"offset",
         [](Table& t) { t.fields[2].Offset = 50; },
         {"Invalid field offset for field Price"},
         [](const Table& t) { EXPECT_EQ(t.fields[2].Offset, 51); }},
        {"record size",
         [](Table& t) { t.header.RecordSize = 70; },
         {"Invalid physical record length"},
         [](const Table& t) { EXPECT_EQ(t.header.RecordSize, kRecordSize); }},
        {"BLOB field count",
         [](Table& t) { t.header.BlobFieldCount = 2; },
         {"Invalid BLOB field count"},
         [](const Table& t) { EXPECT_EQ(t.header.BlobFieldCount, 1); }},
    };
    for (const FindingCase& c : cases) {
        for (const bool verifyOnly : {true, false}) {
            Table table;
            c.damage(table);
            // Copied after the damage, because a verifying run must keep the damaged values, not
            // restore the sound ones.
            const Table before = table;
            const RepairRun run = Repair(table, verifyOnly);
            Texts expected;
            for (std::string stem : c.stems) {
                // The blank name is reported twice. When repairing, the first finding has already
                // named the field Repaired_Fld2 before the second is reported; when verifying, the
                // name is still empty, so the placeholder is replaced by nothing.
                const std::size_t marker = stem.find("<name>");
                if (marker != std::string::npos)
                    stem.replace(marker, 6, verifyOnly ? "" : "Repaired_Fld2");
                expected.push_back(stem + std::string(verifyOnly ? kNotFixedEnding : kFixedEnding));
            }
            EXPECT_EQ(run.log, expected) << c.name << (verifyOnly ? " (verify)" : " (repair)");
            if (verifyOnly) {
                EXPECT_EQ(table.fields, before.fields) << c.name;
                EXPECT_EQ(table.header, before.header) << c.name;
                continue;
            }
            c.checkRepaired(table);
            // The finding's own value is not enough: the whole table must be consistent again,
            // including offsets and sizes that depend on the repaired field.
            EXPECT_EQ(CheckDataFile(table.header, table.fields, table.fileSize), 0) << c.name;
        }
    }
}

// Names are compared without regard to case. Verifying renames nothing, so both Title and TITLE
// still collide and both are reported. Repairing renames Title first, trying _2Title and, as Cover
// already has that name, settling on _2_1Title.
TEST(DataHeaderRepair, DuplicateNamesGetNamesThatPassTheCheck) {
    Table verified;
    verified.fields[2].FieldName = "TITLE";
    EXPECT_EQ(Repair(verified, true).log,
              WithEnding({"Invalid field name (duplicate) for field Title",
                          "Invalid field name (duplicate) for field TITLE"},
                         kNotFixedEnding));

    Table repaired;
    repaired.fields[2].FieldName = "TITLE";
    repaired.fields[3].FieldName = "_2Title";  // the first name tried is taken
    const Texts log = Repair(repaired, false).log;
    // Stops the test here if nothing was reported, since front() on an empty vector is undefined.
    ASSERT_FALSE(log.empty());
    EXPECT_EQ(log.front(),
              "Invalid field name (duplicate) for field Title" + std::string(kFixedEnding));
    EXPECT_EQ(repaired.fields[1].FieldName, "_2_1Title");
    // A generated name has to obey the naming rules too. It begins with an underscore because the
    // field number alone would put a digit first.
    for (const TFieldDescriptor& field : repaired.fields)
        EXPECT_TRUE(IsValidFieldName(field.FieldName)) << field.FieldName;
    EXPECT_EQ(CheckDataFile(repaired.header, repaired.fields, repaired.fileSize), 0);
}

// A field's number must be its position counted from 1, so the third descriptor gets 3 back in
// place of 7 when repairing.
TEST(DataHeaderRepair, FieldNumbersAreReportedFixedOnlyWhenFixed) {
    for (const bool verifyOnly : {true, false}) {
        Table table;
        table.fields[2].FieldNumber = 7;
        const Texts log = Repair(table, verifyOnly).log;
        EXPECT_EQ(log, WithEnding({"Invalid field number for field Price"},
                                  verifyOnly ? kNotFixedEnding : kFixedEnding));
        EXPECT_EQ(table.fields[2].FieldNumber, verifyOnly ? 7 : 3);
    }
}

// Both modes give the same ending, as repair has no way to fix an unknown type either. Only the
// first entry is compared, so further findings may follow it.
TEST(DataHeaderRepair, AnUnknownTypeCannotBeFixed) {
    for (const bool verifyOnly : {true, false}) {
        Table table;
        table.fields[3].FieldType = fldUnknown;
        const Texts log = Repair(table, verifyOnly).log;
        ASSERT_GE(log.size(), 1u);
        EXPECT_EQ(log.front(),
                  "Invalid field data type (unknown) for field Cover in table header, error "
                  "cannot be fixed");
    }
}

// Each string of 250 takes 252 bytes in the record, so 261 of them need at least 65772, more than
// the 65535 a 16-bit record size can hold. The repair must say so and keep the old 69 instead of
// storing a truncated value.
TEST(DataHeaderRepair, ARecordSizeNoHeaderCanHoldIsNotFixed) {
    std::vector<TFieldDescriptor> wide;
    for (int i = 0; i < 261; ++i) wide.push_back(testing::Field(0, "S" + std::to_string(i), fldString, 250));
    Table table;
    table.fields = testing::Numbered(wide);
    table.header.FieldCount = 261;
    table.header.BlobFieldCount = 0;
    // Length of a file with 261 descriptors and no records, so that no partial record is involved.
    table.fileSize = 127 + 261 * 768;
    const Texts log = Repair(table, false).log;
    const std::string expected =
        "Invalid physical record length in table header, error cannot be fixed";
    EXPECT_NE(std::find(log.begin(), log.end(), expected), log.end());
    EXPECT_EQ(table.header.RecordSize, kRecordSize);
}

// The number of whole records follows from the file length, and the next record must be one
// higher. With 2 whole records and 30 bytes left over, repair cuts 30 and sets the next record to
// 3; a declared 3 was already right, so only the alignment is reported.
TEST(DataHeaderRepair, RecordsAreCountedAndAPartialRecordIsCut) {
    struct Case {
        const char* name;
        std::int32_t declaredNext;
        std::int32_t wholeRecords;
        std::uint64_t extraBytes;
        Texts stems;
    };
    const Case cases[] = {
        {"half record, count right",
         3,
         2,
         30,
         {"Physical records not aligned on even record size boundaries"}},
        {"half record, count wrong",
         5,
         2,
         30,
         {"Physical records not aligned on even record size boundaries",
          "Physical record count not correct"}},
        {"count wrong", 1, 2, 0, {"Physical record count not correct"}},
    };
    for (const Case& c : cases) {
        for (const bool verifyOnly : {true, false}) {
            Table table;
            table.HoldRecords(c.wholeRecords, c.extraBytes);
            // Must come after HoldRecords, which would overwrite the declared number with the
            // matching one.
            table.header.NextRecord = c.declaredNext;
            const RepairRun run = Repair(table, verifyOnly);
            EXPECT_EQ(run.log,
                      WithEnding(c.stems, verifyOnly ? ", error not fixed" : ", error fixed"))
                << c.name;
            EXPECT_EQ(run.cut, verifyOnly ? 0 : c.extraBytes) << c.name;
            EXPECT_EQ(table.header.NextRecord, verifyOnly ? c.declaredNext : c.wholeRecords + 1)
                << c.name;
        }
    }
}

// These changes are made without a report, even when there is no finding: the version is set to
// the current one, the free list is emptied, the table is marked modified and the change counter
// moves on from 12.
TEST(DataHeaderRepair, RepairMakesEveryProcessSeeAChange) {
    Table table;
    table.HoldRecords(4);
    table.header.Version = 3;
    table.header.FreeHead = 2;
    table.header.ChangeCounter = 12;
    const Texts log = Repair(table, false).log;
    EXPECT_TRUE(log.empty());
    EXPECT_EQ(table.header.Version, kDataFileVersion);
    EXPECT_EQ(table.header.FreeHead, 0);
    EXPECT_TRUE(table.header.Modified);
    EXPECT_NE(table.header.ChangeCounter, 12);
}

// A file with duplicate names, a wrong BLOB count and half a record at its end.
class DataFileRepairTest : public ::testing::Test {
protected:
    // The damaged file is written to disk before file_ is given its name. Its record area holds 2
    // * 69 + 30 = 168 bytes, so next record 3 is correct and only the 30 bytes are surplus.
    void SetUp() override {
        name_ = testing::UniqueTableName("REPAIR");
        Table table;
        table.fields[2].FieldName = "title";
        table.header.BlobFieldCount = 3;
        table.header.NextRecord = 3;
        testing::WriteRawTable(name_, table.header, table.fields, 2 * kRecordSize + 30);
        file_.SetInMemory(true);
        file_.SetFileName(name_);
    }
    void TearDown() override {
        // Closed first, so that the file is no longer in use when it is deleted.
        file_.Close();
        testing::DeleteFile(name_);
    }

    testing::FakeTable table_;
    testing::FakeCursor cursor_;
    // Built from table_, which therefore has to be declared above it, as members are initialised
    // in the order of their declaration.
    TDataFile file_{table_};
    std::string name_;
};

TEST_F(DataFileRepairTest, VerifyOnlyLeavesEveryByteAsItWas) {
    const std::vector<std::uint8_t> before = testing::FileBytes(name_);
    file_.Open();
    const TDataHeader header = file_.Header();
    const std::vector<TFieldDescriptor> fields(file_.Fields().begin(), file_.Fields().end());
    file_.RepairHeader(cursor_, true);
    // The four findings are the two names that collide, the partial record and the BLOB field
    // count.
    EXPECT_EQ(cursor_.log.size(), 4u);
    EXPECT_EQ(file_.Header(), header);
    EXPECT_TRUE(
        std::equal(fields.begin(), fields.end(), file_.Fields().begin(), file_.Fields().end()));
    EXPECT_FALSE(file_.DescriptorsModified());
    // Asking for every write after the verifying run would carry a change left in memory to the
    // disk, where the byte comparison would find it.
    file_.WriteHeader(false);
    file_.WriteDescriptors();
    file_.FlushRecords();
    file_.Close();
    EXPECT_EQ(testing::FileBytes(name_), before);
}

TEST_F(DataFileRepairTest, TheRepairedTableOpensAndPassesTheCheck) {
    file_.Open();
    // Opening succeeds despite the damage, and the refusal comes from CheckHeader. The repair
    // depends on this, as it works on an open file.
    EXPECT_THROW(file_.CheckHeader(), EOSTRELEngineError);
    file_.RepairHeader(cursor_, false);
    // Three findings here against four when verifying: once Title is renamed, title no longer has
    // a duplicate.
    EXPECT_EQ(cursor_.log,
              (Texts{"Invalid field name (duplicate) for field Title" + std::string(kFixedEnding),
                     "Physical records not aligned on even record size boundaries, error fixed",
                     "Invalid BLOB field count in table header, error fixed"}));
    // The new field name is in the descriptors and the BLOB count in the header, so both must be
    // written before the file is closed.
    file_.WriteHeader(false);
    file_.WriteDescriptors();
    file_.Close();
    EXPECT_EQ(testing::FileBytes(name_).size(), kBase + 2 * kRecordSize);

    file_.Open();
    EXPECT_NO_THROW(file_.CheckHeader());
    // Fields are numbered from 1 here, so 2 is the field that was called Title.
    EXPECT_EQ(file_.GetFieldDescriptor(2).FieldName, "_2Title");
    // Emptied so that the check below sees only the findings of the second run.
    cursor_.log.clear();
    file_.RepairHeader(cursor_, true);
    EXPECT_TRUE(cursor_.log.empty());
}

}  // namespace
}  // namespace koralind::engine
