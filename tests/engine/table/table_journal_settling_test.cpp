// A hot journal (left by a writer that died) beside a table that is renamed, deleted or created
// anew: a rename carries the table as it was before the interrupted write-back; a delete or a
// create drops the journal; and no journal is left behind to be rolled back later into another
// table of that name.

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "engine/io/rollback_journal.h"
#include "tests/engine/cursor/editing_fixture.h"

namespace koralind::engine::journal_settling_testing {
namespace {

using editing_testing::EditingFixture;
using editing_testing::ItemsLayout;
using editing_testing::TBuffer;

constexpr const char* kTable = "items";

std::vector<std::uint8_t> WholeFile(const std::string& path) {
    std::vector<std::uint8_t> bytes(std::filesystem::file_size(path));
    TFileHandler file;
    file.SetFileName(path);
    file.Open();
    file.ReadAt(0, bytes.data(), static_cast<std::int64_t>(bytes.size()));
    return bytes;
}

class TableJournalSettlingTest : public EditingFixture {
protected:
    void SetUp() override {
        EditingFixture::SetUp();
        tables_->Create(kTable, ItemsLayout());
        Insert(1);
    }

    std::string FileOf(const std::string& table, const char* extension) const {
        return tables_->Folder() + "/" + table + extension;
    }

    void Insert(std::int32_t id) {
        auto cursor = Open(kTable);
        TBuffer record = Item(*cursor, id, "N" + std::to_string(id), id, 100 + id);
        PutBlob(*cursor, record, std::string(700, static_cast<char>('a' + id)));
        cursor->InsertRecord(record.data(), false);
    }

    std::vector<std::int32_t> Ids(const std::string& table) {
        auto cursor = Open(table);
        std::vector<std::int32_t> ids;
        cursor->First();
        TBuffer record(cursor->GetRecordSize());
        while (cursor->Next(record.data()) == 0) ids.push_back(*IntOf(*cursor, record, 1));
        ExpectConsistent(*cursor);
        return ids;
    }

    // Leaves a hot journal that puts the table back as it is now, then inserts record 2: the
    // state a writer leaves that died inside the write-back of record 2, had its journal held
    // the whole files.
    void LeaveHotJournalBeforeInserting2() {
        const std::vector<std::string> files = {FileOf(kTable, ".DAT"), FileOf(kTable, ".IDX"),
                                                FileOf(kTable, ".BLB")};
        const std::string journal = TRollbackJournal::PathFor(files[0]);
        const std::string aside = tables_->Folder() + "/journal-aside";
        {
            std::vector<std::int64_t> sizes;
            for (const std::string& file : files)
                sizes.push_back(static_cast<std::int64_t>(std::filesystem::file_size(file)));
            TRollbackJournal hot(journal, files, sizes, "");
            for (std::size_t n = 0; n < files.size(); ++n) hot.SaveImage(n, 0, WholeFile(files[n]));
            hot.Seal(false);
        }
        // Out of the way while record 2 goes in, or the insert would roll it back first.
        std::filesystem::rename(journal, aside);
        Insert(2);
        std::filesystem::rename(aside, journal);
    }

    // What a writer killed right after creating its journal leaves: the journal's start but its
    // first byte, written last, which stays the zero of an invalidated journal. Not a byte of
    // the table had changed.
    void LeaveJournalCutBeforeItsFirstByte() {
        const std::vector<std::string> files = {FileOf(kTable, ".DAT"), FileOf(kTable, ".IDX"),
                                                FileOf(kTable, ".BLB")};
        const std::string journal = TRollbackJournal::PathFor(files[0]);
        {
            std::vector<std::int64_t> sizes;
            for (const std::string& file : files)
                sizes.push_back(static_cast<std::int64_t>(std::filesystem::file_size(file)));
            TRollbackJournal started(journal, files, sizes, "");
        }
        TFileHandler file;
        file.SetFileName(journal);
        file.Open();
        const std::uint8_t zero = 0;
        file.WriteAt(0, &zero, 1);
    }

    std::vector<std::string> HiddenFiles() const {
        std::vector<std::string> names;
        for (const auto& entry : std::filesystem::directory_iterator(tables_->Folder())) {
            const std::string name = entry.path().filename().string();
            if (name.front() == '.') names.push_back(name);
        }
        return names;
    }
};

TEST_F(TableJournalSettlingTest, ARenamedTableIsRolledBackFirstAndTakesNoJournalAlong) {
    LeaveHotJournalBeforeInserting2();
    ASSERT_EQ(HiddenFiles().size(), 1u);
    auto cursor = std::make_unique<TDataCursor>(tables_->Directory());
    cursor->SetTableName(kTable);
    cursor->RenameTable("moved");
    cursor.reset();
    EXPECT_TRUE(HiddenFiles().empty());
    EXPECT_EQ(Ids("moved"), (std::vector<std::int32_t>{1}));
}

TEST_F(TableJournalSettlingTest, ADeletedTableLeavesNoJournalForANewTableOfItsName) {
    LeaveHotJournalBeforeInserting2();
    {
        TDataCursor cursor(tables_->Directory());
        cursor.SetTableName(kTable);
        cursor.DeleteTable();
    }
    EXPECT_TRUE(HiddenFiles().empty());
    tables_->Create(kTable, ItemsLayout());
    Insert(7);
    EXPECT_EQ(Ids(kTable), (std::vector<std::int32_t>{7}));
}

// Files deleted behind the engine's back leave their journal: creating the table anew drops it
// before any of the new files exists.
TEST_F(TableJournalSettlingTest, ATableCreatedBesideAnOrphanJournalDropsIt) {
    LeaveHotJournalBeforeInserting2();
    for (const char* extension : {".DAT", ".IDX", ".BLB"})
        std::filesystem::remove(FileOf(kTable, extension));
    tables_->Create(kTable, ItemsLayout());
    EXPECT_TRUE(HiddenFiles().empty());
    Insert(7);
    EXPECT_EQ(Ids(kTable), (std::vector<std::int32_t>{7}));
}

// Whoever opens the table first removes such a journal, shared or exclusive, rather than keep
// it beside the table while it is open.
TEST_F(TableJournalSettlingTest, AJournalCutBeforeItsFirstByteGoesAtTheNextOpen) {
    for (const bool exclusive : {false, true}) {
        SCOPED_TRACE(exclusive ? "exclusive" : "shared");
        LeaveJournalCutBeforeItsFirstByte();
        ASSERT_EQ(HiddenFiles().size(), 1u);
        auto cursor = std::make_unique<TDataCursor>(tables_->Directory());
        cursor->SetTableName(kTable);
        cursor->SetExclusive(exclusive);
        cursor->Open();
        EXPECT_TRUE(HiddenFiles().empty());
        cursor.reset();
        EXPECT_EQ(Ids(kTable), (std::vector<std::int32_t>{1}));
    }
}

// While another user holds the header lock every writer takes, the journal may be that
// writer's: an open leaves it, and the last close, once the lock is free, removes it.
TEST_F(TableJournalSettlingTest, AJournalStaysWhileAnotherWriterHoldsTheTable) {
    cursor_testing::CursorTables other(tables_->Folder());
    auto writer = std::make_unique<TDataCursor>(other.Directory());
    writer->SetTableName(kTable);
    writer->Open();
    other.Directory().StartTransaction();
    LeaveJournalCutBeforeItsFirstByte();

    auto cursor = Open(kTable);
    EXPECT_EQ(HiddenFiles().size(), 1u);
    other.Directory().Rollback();
    writer.reset();
    cursor.reset();
    EXPECT_TRUE(HiddenFiles().empty());
}

}  // namespace
}  // namespace koralind::engine::journal_settling_testing
