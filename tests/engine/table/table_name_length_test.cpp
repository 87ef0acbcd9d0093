// Table names up to the longest a file name can carry with the data file's extension (251
// bytes) are created, written through their journal, reopened and deleted like any other; a
// longer one is refused before any file is made.

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "tests/engine/cursor/editing_fixture.h"

namespace koralind::engine::name_length_testing {
namespace {

using editing_testing::CodeOf;
using editing_testing::EditingFixture;
using editing_testing::ItemsLayout;
using editing_testing::kQty;
using editing_testing::TBuffer;

class TableNameLengthTest : public EditingFixture {
protected:
    // Lists the bare names of the entries directly in the table folder, without descending into
    // subfolders. An empty result means that neither a data file nor a journal or spill file is
    // left.
    std::vector<std::string> FilesLeft() const {
        std::vector<std::string> names;
        for (const auto& entry : std::filesystem::directory_iterator(tables_->Folder()))
            names.push_back(entry.path().filename().string());
        return names;
    }

    // Everything follows from the id: id 3 gets the name "N3", a last value of 103 and a BLOB of
    // 900 times 'd' ('a' + 3), which ExpectWritten relies on. The BLOB goes into the record buffer
    // before InsertRecord posts it.
    void Insert(TDataCursor& cursor, std::int32_t id) {
        TBuffer record = Item(cursor, id, "N" + std::to_string(id), id, 100 + id);
        PutBlob(cursor, record, std::string(900, static_cast<char>('a' + id)));
        cursor.InsertRecord(record.data(), false);
    }

    // Records 1 and 2 on their own, then record 3 and a change of record 1 in a transaction.
    void Write(const std::string& table) {
        auto cursor = Open(table);
        Insert(*cursor, 1);
        Insert(*cursor, 2);
        tables_->Directory().StartTransaction();
        Insert(*cursor, 3);
        // Looked up inside the transaction, so the change to record 1 and the new record 3 go
        // through the journal in one commit.
        std::optional<TBuffer> first = Find(*cursor, 1);
        SetInt(*cursor, *first, kQty, 7);
        cursor->ModifyRecord(first->data(), false, true);
        tables_->Directory().Commit(true);
    }

    // Runs after the cursor of Write is gone and opens its own. A count of 3 and a quantity of 7,
    // where Insert had stored 1, both need the transaction to have been committed under this name.
    void ExpectWritten(const std::string& table) {
        auto cursor = Open(table);
        EXPECT_EQ(cursor->GetRecordCount(), 3);
        EXPECT_EQ(IntOf(*cursor, *Find(*cursor, 1), kQty), 7);
        EXPECT_EQ(BlobOf(*cursor, *Find(*cursor, 3)), std::string(900, 'd'));
        ExpectConsistent(*cursor);
    }
};

TEST_F(TableNameLengthTest, EveryNameAFileCanCarryIsUsableAndNoOtherLeavesAFile) {
    struct Case {
        const char* what;
        std::string name;
        bool accepted;
    };
    // One character of two bytes in UTF-8. The loop below ends at 125 characters, exactly 250
    // bytes, so the case tells a limit counted in bytes from one counted in characters.
    const std::string twoBytes = "\xC3\xA4";
    std::string characters;
    while (characters.size() < 250) characters += twoBytes;
    const Case cases[] = {
        {"short", "items", true},
        {"the longest whose journal and spill file names fit as they are", std::string(236, 'n'),
         true},
        {"one byte longer", std::string(237, 'n'), true},
        {"the first whose plain journal name would pass 255 bytes", std::string(243, 'n'), true},
        {"the longest a data file name can carry", std::string(251, 'n'), true},
        {"two-byte characters, 250 bytes", characters, true},
        {"one byte too long", std::string(252, 'n'), false},
        {"far too long", std::string(300, 'n'), false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        if (!c.accepted) {
            // The error code alone would not show a file made before the refusal, so the folder is
            // checked too. The streamed front() is evaluated just when the expectation fails, that
            // is, when the list has an element.
            EXPECT_EQ(CodeOf([&] { tables_->Create(c.name, ItemsLayout()); }), errInvalidPath);
            EXPECT_TRUE(FilesLeft().empty()) << FilesLeft().front();
            continue;
        }
        ASSERT_EQ(CodeOf([&] { tables_->Create(c.name, ItemsLayout()); }), 0);
        Write(c.name);
        ExpectWritten(c.name);
        // The cursor is given the name but not opened before it deletes the table. The folder must
        // be empty afterwards, also because the refused cases further down take any file they find
        // for one of their own.
        TDataCursor cursor(tables_->Directory());
        cursor.SetTableName(c.name);
        cursor.DeleteTable();
        EXPECT_TRUE(FilesLeft().empty()) << FilesLeft().front();
    }
}

}  // namespace
}  // namespace koralind::engine::name_length_testing
