// An index build that fails at any read, write, truncation, sync or deletion of its files (a
// full disk, a device that went away) leaves the table as it was: the cursor and the files keep
// exactly the indexes they had, the index file its length, every record its keys, and the table
// goes on taking records once the device is back. The fault strikes each operation of the build
// in turn, once (transient) or from there on (persistent).

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "engine/base/engine_error.h"
#include "engine/base/engine_error_codes.h"
#include "engine/index/index_file.h"
#include "engine/table/data_table.h"
#include "tests/engine/cursor/editing_fixture.h"
#include "tests/engine/io/faulty_file.h"
#include "tests/engine/io/file_test_support.h"

namespace koralind::engine::editing_testing {
namespace {

constexpr char kTable[] = "Items";
constexpr char kIndexFile[] = "Items.IDX";
constexpr std::uint16_t kLabel = 2;
constexpr std::uint16_t kCount = 3;
// Keys of 200 characters: these records fill more index pages than a slot caches, so the build
// writes pages of its tree before the write-back that ends it.
constexpr std::uint8_t kLabelSize = 200;
constexpr std::int32_t kRecords = 400;

std::string Label(std::int32_t id) {
    const std::string number = std::to_string(id);
    return std::string(6 - number.size(), '0') + number + std::string(kLabelSize - 6, 'x');
}

enum class Built { Secondary, Primary };

struct FaultCase {
    Built built;
    bool persistent;
};

using TFileContents = std::map<std::string, std::string>;

class IndexBuildFaultTest : public EditingFixture, public ::testing::WithParamInterface<FaultCase> {
protected:
    void SetUp() override {}

    bool BuildsPrimary() const { return GetParam().built == Built::Primary; }

    // Id, Label, Count; ByCount always, the primary index on Id unless the build adds one.
    TableLayout Layout() const {
        TableLayout layout;
        layout.Fields = {cursor_testing::IntegerField(kId, "Id"),
                       cursor_testing::StringField(kLabel, "Label", kLabelSize),
                       cursor_testing::IntegerField(kCount, "Count")};
        if (!BuildsPrimary()) layout.Primary = IndexLayout{"", {kId}};
        layout.Secondaries = {IndexLayout{"ByCount", {kCount}, false}};
        return layout;
    }

    std::unique_ptr<TDataCursor> OpenExclusive() {
        auto cursor = std::make_unique<TDataCursor>(tables_->Directory());
        cursor->SetTableName(kTable);
        cursor->SetExclusive(true);
        cursor->Open();
        return cursor;
    }

    void Insert(TDataCursor& cursor, std::int32_t id) {
        TBuffer record = NewRecord(cursor);
        SetInt(cursor, record, kId, id);
        SetText(cursor, record, kLabel, Label(id));
        SetInt(cursor, record, kCount, id % 7);
        cursor.InsertRecord(record.data(), false);
    }

    // The build under test: the label index, as the primary index or as a secondary one.
    void Build(TDataCursor& cursor) {
        TIndexDefinition definition;
        definition.FieldNumbers = {kLabel};
        definition.Unique = BuildsPrimary();
        if (BuildsPrimary()) {
            cursor.AddPrimaryIndex(definition);
        } else {
            definition.Name = "ByLabel";
            cursor.AddIndex(definition);
        }
    }

    bool HasBuiltIndex(TDataCursor& cursor) {
        if (BuildsPrimary()) return cursor.HasPrimaryIndex();
        return CodeOf([&] { cursor.SetIndexName("ByLabel"); }) == 0;
    }

    // The labels in the built index's order; each record once, in id order.
    std::vector<std::string> LabelsByBuiltIndex(TDataCursor& cursor) {
        if (BuildsPrimary()) {
            cursor.SetIndexNumber(kPrimaryIndex);
        } else {
            cursor.SetIndexName("ByLabel");
        }
        cursor.First();
        TBuffer record(cursor.GetRecordSize());
        std::vector<std::string> labels;
        while (cursor.Next(record.data()) == 0)
            labels.push_back(TextOf(cursor, record, kLabel).value());
        return labels;
    }

    static std::int32_t CountByWalking(TDataCursor& cursor) {
        cursor.First();
        TBuffer record(cursor.GetRecordSize());
        std::int32_t count = 0;
        while (cursor.Next(record.data()) == 0) ++count;
        return count;
    }

    TFileContents ReadFiles() const {
        TFileContents files;
        for (const auto& entry : std::filesystem::directory_iterator(tables_->Folder()))
            files[entry.path().filename().string()] = test::ReadWholeFile(entry.path().string());
        return files;
    }

    // A fresh folder whose files follow the plan, holding the given files.
    void PlaceFiles(const TFileContents& files) {
        tables_.reset();
        tables_ = std::make_unique<CursorTables>(false);
        for (const auto& [name, bytes] : files)
            test::WriteWholeFile(tables_->Folder() + "/" + name, bytes);
    }

    std::uintmax_t IndexFileSize() const {
        return std::filesystem::file_size(tables_->Folder() + "/" + kIndexFile);
    }

    static void ExpectSound(TDataCursor& cursor, const std::string& when) {
        const std::vector<std::string> faults = CheckTableConsistency(cursor);
        EXPECT_TRUE(faults.empty()) << when << ": " << faults.front();
    }
};

TEST_P(IndexBuildFaultTest, AFailedBuildLeavesTheTableAsItWas) {
    auto plan = std::make_shared<test::FaultPlan>();
    plan->persistent = GetParam().persistent;
    test::FaultyFiles faulty(plan);

    tables_ = std::make_unique<CursorTables>(false);
    tables_->Create(kTable, Layout());
    {
        auto cursor = OpenExclusive();
        for (std::int32_t id = 1; id <= kRecords; ++id) Insert(*cursor, id);
    }
    const TFileContents before = ReadFiles();
    const std::uintmax_t indexSizeBefore = IndexFileSize();

    // A build without a fault counts its operations.
    std::int64_t operations = 0;
    int secondaryCount = 0;
    {
        auto cursor = OpenExclusive();
        secondaryCount = cursor->GetIndexCount();
        plan->count = 0;
        Build(*cursor);
        operations = plan->count;
        EXPECT_EQ(LabelsByBuiltIndex(*cursor).size(), static_cast<std::size_t>(kRecords));
    }
    ASSERT_GT(operations, 0);

    for (std::int64_t n = 1; n <= operations; ++n) {
        const std::string when = "failing operation " + std::to_string(n);
        SCOPED_TRACE(when);
        PlaceFiles(before);
        auto cursor = OpenExclusive();
        plan->count = 0;
        plan->failAt = n;
        plan->fired = false;
        const int code = CodeOf([&] { Build(*cursor); });
        ASSERT_TRUE(plan->fired);
        plan->failAt = 0;  // the device is back
        // The build's commit point is its last step: whatever failed, the build failed.
        EXPECT_TRUE(code == errReadFailed || code == errWriteFailed) << "gave " << code;

        // The cursor holds the table as it was before the build, and goes on: a record it adds
        // once the device is back is kept with its keys in the indexes there were.
        EXPECT_FALSE(HasBuiltIndex(*cursor));
        EXPECT_EQ(cursor->GetIndexCount(), secondaryCount);
        EXPECT_EQ(CountByWalking(*cursor), kRecords);
        if (!GetParam().persistent) {
            EXPECT_EQ(IndexFileSize(), indexSizeBefore);
        }
        ExpectSound(*cursor, when);
        Insert(*cursor, kRecords + 1);
        cursor.reset();

        // So do the files. The index file holds no page past the header's last one: cut back at
        // once, or, while the device was gone, by the next write of its header.
        cursor = OpenExclusive();
        EXPECT_FALSE(HasBuiltIndex(*cursor));
        EXPECT_EQ(cursor->GetIndexCount(), secondaryCount);
        EXPECT_EQ(CountByWalking(*cursor), kRecords + 1);
        EXPECT_EQ(IndexFileSize(), cursor->Table()->IndexFile().NextFreePage());
        ExpectSound(*cursor, when + ", reopened");

        // A build once the device is back gives every record its key.
        Build(*cursor);
        EXPECT_EQ(LabelsByBuiltIndex(*cursor).size(), static_cast<std::size_t>(kRecords + 1));
        ExpectSound(*cursor, when + ", built again");
    }
}

INSTANTIATE_TEST_SUITE_P(
    Faults, IndexBuildFaultTest,
    ::testing::Values(FaultCase{Built::Secondary, false}, FaultCase{Built::Secondary, true},
                      FaultCase{Built::Primary, false}, FaultCase{Built::Primary, true}),
    [](const ::testing::TestParamInfo<FaultCase>& info) {
        return std::string(info.param.built == Built::Primary ? "Primary" : "Secondary") +
               (info.param.persistent ? "Persistent" : "Transient");
    });

}  // namespace
}  // namespace koralind::engine::editing_testing
