/*
 * Creates table files from a checked definition, opens them again and compares what comes back
 * with what was declared. Definitions pass through CheckTableDefinition first, which completes key
 * lengths and field layout, and then go to CreateTableFiles over a scratch directory. The
 * fixture's Create closes the new table at once, so Reopen takes the directory's ordinary open
 * path; a table from Reopen stays open until the test calls CloseTable. Refusals are checked by
 * their engine error code and, where a table already stands, by comparing its file bytes before
 * and after.
 */
#include "engine/table/table_creation.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "engine/base/engine_error.h"
#include "engine/io/file_list.h"
#include "engine/table/data_directory.h"
#include "engine/table/data_table.h"
#include "tests/engine/table/data_table_fixture.h"
#include "tests/engine/table/table_definition_builders.h"

namespace koralind::engine::tabledef_testing {
namespace {

using test::DeclaredField;
using test::DeclaredIndex;

using test::QuickSession;
using test::ReadWholeFile;
using test::ScratchFolder;
using test::ShortStructuralLocks;

constexpr const char* kTable = "Books";

// A scrambled German table of books with a cover picture, a primary index over the key and
// two secondary indexes, checked.
TTableDefinitionRequest CheckedBookTable() {
    TTableDefinitionRequest definition;
    definition.LanguageID = 0x0407;
    definition.UserMajorVersion = 3;
    definition.UserMinorVersion = 7;
    definition.Encrypted = true;
    // The blanks are there to be trimmed: the reopened file gives back "secret".
    definition.Password = " secret ";
    definition.Description = "Every book on the shelves";
    definition.BlobBlockSize = 1024;
    definition.Fields = {DeclaredField(1, "Id", fldInteger),
                         DeclaredField(2, "Title", fldString, 40),
                         DeclaredField(3, "Price", fldBCD), DeclaredField(4, "Cover", fldBlob)};
    definition.Fields[0].SubType = fldstAutoInc;
    definition.Fields[2].Decimals = 2;
    // A decimal comma, because value texts are read in the table's language; under German this is
    // 9.95.
    definition.Fields[2].DefaultValue = "9,95";
    definition.Indexes = {DeclaredIndex("", {1}), DeclaredIndex("ByTitle", {2}),
                          DeclaredIndex("ByPrice", {3, 2}, true)};
    definition.Indexes[2].Descending = true;
    CheckTableDefinition(definition, kTable);
    return definition;
}

// Two fields and no primary index, checked.
TTableDefinitionRequest CheckedNoteTable() {
    TTableDefinitionRequest definition;
    definition.Fields = {DeclaredField(1, "Line", fldInteger),
                         DeclaredField(2, "Text", fldString, 80)};
    // Without this flag the check refuses the empty primary index declared below; with it the
    // entry stays in slot 0 with key length 0.
    definition.AllowNoPrimaryIndex = true;
    definition.Indexes = {DeclaredIndex("", {})};
    CheckTableDefinition(definition, kTable);
    return definition;
}

class TableCreationTest : public ::testing::Test {
protected:
    void SetUp() override { directory_ = local_.session.OpenDirectory("local", folder_.Path()); }
    // The file list belongs to the process and outlives the fixture, so it is emptied once the
    // directory is closed and the next test starts without this one's entries.
    void TearDown() override {
        local_.session.CloseDirectory(directory_);
        ProcessFileList().Clear();
    }

    // A failed ASSERT in here leaves only this helper, not the calling test.
    void Create(const TTableDefinitionRequest& definition) {
        TDataTable* table = CreateTableFiles(*directory_, kTable, false, false, definition);
        ASSERT_NE(table, nullptr);
        ASSERT_EQ(directory_->CloseTable(table, false), 0);
    }

    // Opens the table through the directory, as a cursor would; every header check runs.
    TDataTable* Reopen() {
        int result = 0;
        TDataTable* table = directory_->OpenTable(kTable, TTableOpenRequest{}, result);
        EXPECT_EQ(result, 0);
        return table;
    }

    // Gives 0 when the table was created. Only engine errors become a code; other exceptions go on
    // to the test framework.
    int CodeOfCreate(const TTableDefinitionRequest& definition) {
        try {
            Create(definition);
        } catch (const EOSTRELEngineError& error) {
            return error.ErrorCode();
        }
        return 0;
    }

    // The extension comes with its dot, so ".DAT" gives the path of Books.DAT.
    std::string FilePath(const std::string& extension) const {
        return folder_ / (std::string(kTable) + extension);
    }

    // Members are destroyed in reverse order, so the session goes before the folder it works in,
    // and the lock setting goes last. directory_ is a borrowed pointer that the session closes in
    // TearDown.
    ShortStructuralLocks shortLocks_;
    ScratchFolder folder_;
    QuickSession local_;
    TDataDirectory* directory_ = nullptr;
};

TEST_F(TableCreationTest, CreatedFilesReopenWithTheCheckedDefinition) {
    const TTableDefinitionRequest definition = CheckedBookTable();
    Create(definition);

    TDataTable* table = Reopen();
    ASSERT_NE(table, nullptr);
    const TDataFile& data = table->DataFile();
    EXPECT_EQ(data.LanguageID(), 0x0407);
    EXPECT_EQ(data.UserMajorVersion(), 3);
    EXPECT_EQ(data.UserMinorVersion(), 7);
    EXPECT_TRUE(data.Encrypted());
    EXPECT_EQ(data.GetPassword(), "secret");
    EXPECT_EQ(data.GetDescription(), "Every book on the shelves");
    EXPECT_EQ(data.BlobBlockSize(), 1024);
    EXPECT_EQ(data.BlobFieldCount(), 1);
    // Nine leading bytes, which already hold the auto-increment Id, then stored size plus one byte
    // for each other field: Title 41 + 1, Price 8 + 1, Cover 8 + 1, together 69.
    EXPECT_EQ(data.RecordSize(), 9 + 42 + 9 + 9);
    EXPECT_EQ(data.RecordCount(), 0);
    ASSERT_EQ(data.Fields().size(), definition.Fields.size());
    for (std::size_t i = 0; i < definition.Fields.size(); ++i)
        EXPECT_EQ(data.Fields()[i], definition.Fields[i]) << definition.Fields[i].FieldName;

    const TIndexFile& index = table->IndexFile();
    EXPECT_FALSE(index.NoPrimary());
    EXPECT_EQ(index.SecondaryCount(), 2);
    struct Expected {
        int slot;
        const char* name;
        std::uint16_t keyLength;
        bool unique, descending;
        std::vector<std::uint16_t> fields;
    };
    // Slot 0 is the primary index and the secondary ones follow in the order declared. A key takes
    // stored size plus one byte per field, and a non-unique key four more for the logical id:
    // ByTitle 42 + 4 = 46, while the unique ByPrice stays at 9 + 42 = 51.
    const Expected expected[] = {
        {0, "", 5, true, false, {1}},
        {1, "ByTitle", 42 + 4, false, false, {2}},
        {2, "ByPrice", 9 + 42, true, true, {3, 2}},
    };
    for (const Expected& e : expected) {
        SCOPED_TRACE(e.slot);
        const TIndexDescriptor descriptor = index.Descriptor(e.slot);
        EXPECT_EQ(descriptor.Name, e.name);
        EXPECT_EQ(descriptor.KeyLength, e.keyLength);
        EXPECT_EQ(descriptor.Unique, e.unique);
        EXPECT_EQ(descriptor.Descending, e.descending);
        ASSERT_EQ(descriptor.FieldCount, e.fields.size());
        for (std::size_t i = 0; i < e.fields.size(); ++i)
            EXPECT_EQ(descriptor.FieldNumbers[i], e.fields[i]);
        // No record has been added yet, so no index has a root page.
        EXPECT_EQ(descriptor.RootPage, 0);
    }

    EXPECT_TRUE(table->BlobFile().IsOpen());
    EXPECT_EQ(table->BlobFile().BlockSize(), 1024);
    EXPECT_EQ(directory_->CloseTable(table, false), 0);
}

TEST_F(TableCreationTest, TableWithoutPrimaryIndexOrBlobs) {
    Create(CheckedNoteTable());
    TDataTable* table = Reopen();
    ASSERT_NE(table, nullptr);
    EXPECT_TRUE(table->IndexFile().NoPrimary());
    EXPECT_EQ(table->IndexFile().SecondaryCount(), 0);
    EXPECT_EQ(table->IndexFile().Descriptor(0).KeyLength, 0);
    EXPECT_FALSE(table->BlobFile().IsOpen());
    EXPECT_EQ(directory_->CloseTable(table, false), 0);
    // Without a BLOB field no .BLB file is written at all, rather than an empty one.
    EXPECT_FALSE(std::filesystem::exists(FilePath(".BLB")));
}

TEST_F(TableCreationTest, ThirtySecondaryIndexesFitTheIndexFile) {
    TTableDefinitionRequest definition = CheckedNoteTable();
    for (int i = 1; i <= 30; ++i)
        definition.Indexes.push_back(DeclaredIndex("I" + std::to_string(i), {2}));
    // The base definition was checked before these indexes were added, so it is checked again to
    // complete their key lengths.
    CheckTableDefinition(definition, kTable);
    Create(definition);
    TDataTable* table = Reopen();
    ASSERT_NE(table, nullptr);
    EXPECT_EQ(table->IndexFile().SecondaryCount(), 30);
    // The primary index holds slot 0 even when it has no fields, so the thirtieth secondary index
    // is in slot 30.
    EXPECT_EQ(table->IndexFile().Descriptor(30).Name, "I30");
    EXPECT_EQ(directory_->CloseTable(table, false), 0);
}

TEST_F(TableCreationTest, AnExistingTableIsReplacedOnlyWithOverwrite) {
    Create(CheckedBookTable());
    const std::string data = ReadWholeFile(FilePath(".DAT"));
    const std::string index = ReadWholeFile(FilePath(".IDX"));

    // Overwrite is not set here, so the refusal must come before either file is touched.
    EXPECT_EQ(CodeOfCreate(CheckedNoteTable()), errTableExists);
    EXPECT_EQ(ReadWholeFile(FilePath(".DAT")), data);
    EXPECT_EQ(ReadWholeFile(FilePath(".IDX")), index);

    // This table differs from the old one in field count and encryption, so the reopened header
    // shows which of the two is on disk.
    TTableDefinitionRequest replacement = CheckedNoteTable();
    replacement.Overwrite = true;
    EXPECT_EQ(CodeOfCreate(replacement), 0);
    TDataTable* table = Reopen();
    ASSERT_NE(table, nullptr);
    EXPECT_EQ(table->DataFile().FieldCount(), 2);
    EXPECT_FALSE(table->DataFile().Encrypted());
    EXPECT_EQ(directory_->CloseTable(table, false), 0);
}

TEST_F(TableCreationTest, AReplacementTheDataFileRefusesLeavesTheOldTable) {
    Create(CheckedBookTable());
    const std::string data = ReadWholeFile(FilePath(".DAT"));

    // Fields 3 to 300 are 298 strings of 252 bytes each, 75096 bytes in all.
    TTableDefinitionRequest tooWide = CheckedNoteTable();
    for (std::uint16_t n = 3; n <= 300; ++n)
        tooWide.Fields.push_back(DeclaredField(n, "F" + std::to_string(n), fldString, 250));
    // The definition check passes this table, as 300 fields are within its limit; the record size
    // is refused only when the files are created.
    CheckTableDefinition(tooWide, kTable);
    // Needed to get past errTableExists, so that the refusal comes while a replacement is under
    // way.
    tooWide.Overwrite = true;
    EXPECT_EQ(CodeOfCreate(tooWide), errRecordSizeExceeded);

    EXPECT_EQ(ReadWholeFile(FilePath(".DAT")), data);
    TDataTable* table = Reopen();
    ASSERT_NE(table, nullptr);
    EXPECT_EQ(table->DataFile().FieldCount(), 4);
    EXPECT_EQ(directory_->CloseTable(table, false), 0);
}

TEST_F(TableCreationTest, TheDirectoryRefusesWithTheTableName) {
    Create(CheckedNoteTable());
    TDataTable* open = Reopen();
    ASSERT_NE(open, nullptr);
    TTableDefinitionRequest replacement = CheckedNoteTable();
    // Overwrite permits replacing a table on disk but not one that is still open, hence
    // errAccessDenied and not errTableExists.
    replacement.Overwrite = true;
    try {
        CreateTableFiles(*directory_, kTable, false, false, replacement);
        FAIL() << "a table in use was replaced";
    } catch (const EOSTRELEngineError& error) {
        EXPECT_EQ(error.ErrorCode(), errAccessDenied);
    }
    EXPECT_EQ(directory_->CloseTable(open, false), 0);

    try {
        CreateTableFiles(*directory_, "  ", false, false, replacement);
        FAIL() << "a table without a name was created";
    } catch (const EOSTRELEngineError& error) {
        EXPECT_EQ(error.ErrorCode(), errInvalidPath);
    }
}

// A name the file system cannot hold is the user's mistake in the name, reported for that table,
// not an unknown failure of the operating system.
TEST_F(TableCreationTest, ANameTooLongForTheFileSystemIsAnInvalidTableName) {
    // With its extension this exceeds the 255 bytes that common file systems allow for one name.
    const std::string longName(300, 'n');
    const auto expectInvalidName = [&](const std::function<void()>& action) {
        try {
            action();
            FAIL() << "a table with a 300-byte name was used";
        } catch (const EOSTRELEngineError& error) {
            EXPECT_EQ(error.ErrorCode(), errInvalidPath);
            const std::string message = error.what();
            EXPECT_NE(message.find("Invalid path or file name for table"), std::string::npos)
                << message;
            // Asks for the first 100 bytes of the name only, so a message that shortens a long
            // name still passes.
            EXPECT_NE(message.find(longName.substr(0, 100)), std::string::npos) << message;
        }
    };
    expectInvalidName(
        [&] { CreateTableFiles(*directory_, longName, false, false, CheckedNoteTable()); });
    expectInvalidName([&] {
        int result = 0;
        directory_->OpenTable(longName, TTableOpenRequest{}, result);
        // OpenTable can report a failure through its result instead of raising it. Turning the
        // code into an exception lets one check cover both ways.
        if (result != 0) RaiseEngineError(static_cast<std::uint16_t>(result), longName);
    });
}

}  // namespace
}  // namespace koralind::engine::tabledef_testing
