// A table name names one file in its database's folder: names with a folder part, "." or "..",
// or a zero byte are refused with 11010 by the cursor and the directory, and a rename or a copy
// refuses a new name whose folder steps out of the one it names. No file is made, moved or
// deleted outside the folder, or in it under a name that is not the table's.

#include <gtest/gtest.h>

#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "engine/base/engine_error_codes.h"
#include "engine/table/data_directory.h"
#include "tests/engine/cursor/editing_fixture.h"

namespace koralind::engine::hostile_name_testing {
namespace {

using editing_testing::CodeOf;
using editing_testing::EditingFixture;
using editing_testing::ItemsLayout;
using editing_testing::TBuffer;

constexpr const char* kTable = "items";

// Refused wherever a table is named, with a folder allowed or not.
const std::vector<std::string> kLeavingNames = {
    "../escape1",      "..",           ".",
    "...",             "./escape2",    "sub/../../escape3",
    "..\\escape4",     "../",          std::string("items\0/../escape5", 17),
    "/tmp/../escape6",
};
// Refused where a name alone is asked for: they name a folder.
const std::vector<std::string> kFolderNames = {"sub/items", "/tmp/escape7", "c:escape8"};

// The names of the folder's entries that hold "escape", as every refused name's file would.
std::set<std::string> Escapees(const std::filesystem::path& folder) {
    std::set<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(folder)) {
        const std::string name = entry.path().filename().string();
        if (name.find("escape") != std::string::npos) names.insert(name);
    }
    return names;
}

class HostileTableNameTest : public EditingFixture {
protected:
    void SetUp() override {
        EditingFixture::SetUp();
        tables_->Create(kTable, ItemsLayout());
        auto cursor = Open(kTable);
        TBuffer record = Item(*cursor, 1, "N1", 1, 101);
        cursor->InsertRecord(record.data(), false);
        for (const std::filesystem::path& folder : Outside())
            before_.push_back(Escapees(folder));
    }

    // Where the refused names would have put their files, besides the table's folder.
    std::vector<std::filesystem::path> Outside() const {
        return {std::filesystem::path(tables_->Folder()).parent_path(), "/tmp", "/"};
    }

    // Nothing was made outside the folder, the folder holds the table's files alone, and the
    // table still opens with its record.
    void ExpectNothingEscaped() {
        const std::vector<std::filesystem::path> outside = Outside();
        for (std::size_t n = 0; n < outside.size(); ++n)
            EXPECT_EQ(Escapees(outside[n]), before_[n]) << outside[n];
        std::set<std::string> inside;
        for (const auto& entry : std::filesystem::directory_iterator(tables_->Folder()))
            inside.insert(entry.path().filename().string());
        EXPECT_EQ(inside, (std::set<std::string>{"items.BLB", "items.DAT", "items.IDX"}));
        auto cursor = Open(kTable);
        EXPECT_EQ(cursor->GetRecordCount(), 1);
    }

    std::vector<std::set<std::string>> before_;
};

TEST_F(HostileTableNameTest, TheCursorAndTheDirectoryTakeOnlyAFileOfTheFolder) {
    std::vector<std::string> names = kLeavingNames;
    names.insert(names.end(), kFolderNames.begin(), kFolderNames.end());
    TDataDirectory& directory = tables_->Directory();
    const TTableDefinition definition = test::MakeTableDefinition(ItemsLayout());
    for (const std::string& name : names) {
        SCOPED_TRACE(name);
        TDataCursor cursor(directory);
        EXPECT_EQ(CodeOf([&] { cursor.SetTableName(name); }), errInvalidPath);
        EXPECT_EQ(cursor.TableName(), "");

        int result = 0;
        EXPECT_EQ(directory.CreateTable(name, false, false, definition, result), nullptr);
        EXPECT_EQ(result, -errInvalidPath);
        EXPECT_EQ(directory.OpenTable(name, {}, result), nullptr);
        EXPECT_EQ(result, -errInvalidPath);
        EXPECT_FALSE(directory.TableExists(name, false));
        EXPECT_EQ(directory.RenameTable(name, "moved", false, false), -errInvalidPath);
        EXPECT_EQ(directory.DeleteTable(name, false), -errInvalidPath);
    }
    ExpectNothingEscaped();
}

TEST_F(HostileTableNameTest, RenameAndCopyRefuseANewNameThatLeavesTheFolder) {
    for (const std::string& name : kLeavingNames) {
        SCOPED_TRACE(name);
        {
            TDataCursor cursor(tables_->Directory());
            cursor.SetTableName(kTable);
            cursor.SetExclusive(true);
            EXPECT_EQ(CodeOf([&] { cursor.RenameTable(name); }), errInvalidPath);
        }
        auto cursor = Open(kTable);
        EXPECT_EQ(CodeOf([&] { cursor->CopyTable(name, true, true, cursor->InMemory()); }),
                  errInvalidPath);
    }
    ExpectNothingEscaped();
}

}  // namespace
}  // namespace koralind::engine::hostile_name_testing
