// BLOB values through the dataset's BLOB streams: written in an edit, finished by post or
// cancel, read back by a new stream; a query's read of them leaves no lock behind.

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "dataset_fixture.h"
#include "engine/format/field_types.h"
#include "platform/db/blob_fields.h"
#include "platform/object.h"
#include "sql/query.h"

namespace koralind::sql::dataset_test {
namespace {

using namespace platform::db;
using namespace engine;

class DataSetBlobTest : public DataSetTest {
protected:
    void SetUp() override {
        CreateTable("Notes", {{Field("ID", fldInteger), Field("Text", fldBlob, 0, fldstMemo)},
                              IndexLayout{"", {1}},
                              {}});
        table_ = MakeTable("Notes");
        table_->Open();
    }

    std::string ReadAll(TBlobStreamMode mode = bmRead) {
        auto stream = table_->CreateBlobStream(table_->FieldByName("Text"), mode);
        std::string text(stream->Size(), '\0');
        stream->Seek(0, platform::TSeekOrigin::soBeginning);
        text.resize(stream->Read(text.data(), text.size()));
        return text;
    }

    std::unique_ptr<TestTable> table_;
};

TEST_F(DataSetBlobTest, AValueWrittenInAnEditIsThereAfterPost) {
    EXPECT_EQ(ReadAll(), "");
    table_->Append();
    table_->FieldByName("ID").SetAsInteger(1);
    table_->FieldByName("Text").SetAsString("hello world");
    EXPECT_EQ(table_->FieldByName("Text").AsString(), "hello world");
    table_->Post();
    EXPECT_EQ(table_->FieldByName("Text").AsString(), "hello world");
    EXPECT_FALSE(table_->FieldByName("Text").IsNull());
    table_->Close();
    table_->Open();
    EXPECT_EQ(ReadAll(), "hello world");
}

TEST_F(DataSetBlobTest, WriteModesStartEmptyOrKeepTheValue) {
    table_->AppendRecord(std::vector<platform::Variant>{1, "abcdef"});
    table_->Edit();
    {
        auto stream = table_->CreateBlobStream(table_->FieldByName("Text"), bmReadWrite);
        stream->Seek(2, platform::TSeekOrigin::soBeginning);
        stream->Write("XY", 2);
        EXPECT_EQ(stream->Seek(0, platform::TSeekOrigin::soEnd), 6u);
        char byte = 0;
        EXPECT_EQ(stream->Read(&byte, 1), 0u);
    }
    // A second stream finds the value the first one wrote.
    EXPECT_EQ(ReadAll(bmReadWrite), "abXYef");
    table_->Post();
    EXPECT_EQ(ReadAll(), "abXYef");
    table_->Edit();
    {
        auto stream = table_->CreateBlobStream(table_->FieldByName("Text"), bmWrite);
        stream->Write("new", 3);
    }
    table_->Post();
    EXPECT_EQ(ReadAll(), "new");
}

TEST_F(DataSetBlobTest, CancelKeepsTheStoredValue) {
    table_->AppendRecord(std::vector<platform::Variant>{1, "kept"});
    table_->Edit();
    table_->FieldByName("Text").SetAsString("dropped");
    table_->Cancel();
    EXPECT_EQ(table_->FieldByName("Text").AsString(), "kept");
    table_->Edit();
    table_->FieldByName("Text").Clear();
    table_->Post();
    EXPECT_TRUE(table_->FieldByName("Text").IsNull());
}

TEST_F(DataSetBlobTest, WritingNeedsAnEditableField) {
    table_->AppendRecord(std::vector<platform::Variant>{1, "x"});
    TField& text = table_->FieldByName("Text");
    EXPECT_EQ(ErrorText([&] { table_->CreateBlobStream(text, bmWrite); }),
              "Dataset not in edit or insert mode");
    text.SetReadOnly(true);
    table_->Edit();
    EXPECT_EQ(
        ErrorText([&] { table_->CreateBlobStream(table_->FieldByName("Text"), bmReadWrite); }),
        "Field 'Text' cannot be modified");
    table_->Cancel();
    EXPECT_THROW(table_->CreateBlobStream(table_->FieldByName("ID"), bmRead),
                 platform::EInvalidCast);
}

// More posts than the cursor can hold open BLOBs at once.
constexpr int kManyValues = 100;

TEST_F(DataSetBlobTest, PostedValuesLeaveNoOpenBlobBehind) {
    for (int id = 1; id <= kManyValues; ++id) {
        table_->Append();
        table_->FieldByName("ID").SetAsInteger(id);
        table_->FieldByName("Text").SetAsString("note " + std::to_string(id));
        table_->Post();
    }
    for (int id = 1; id <= kManyValues; ++id) {
        table_->Locate("ID", id, {});
        table_->Edit();
        table_->FieldByName("Text").SetAsString("edited " + std::to_string(id));
        table_->Post();
    }
    int seen = 0;
    for (table_->First(); !table_->Eof(); table_->Next()) {
        ++seen;
        EXPECT_EQ(table_->FieldByName("Text").AsString(),
                  "edited " + std::to_string(table_->FieldByName("ID").AsInteger()));
    }
    EXPECT_EQ(seen, kManyValues);
}

TEST_F(DataSetBlobTest, ACancelledValueIsDroppedAndItsBlobClosed) {
    table_->AppendRecord(std::vector<platform::Variant>{1, "kept"});
    for (int round = 0; round < kManyValues; ++round) {
        table_->Edit();
        table_->FieldByName("Text").SetAsString("dropped");
        table_->Cancel();
    }
    EXPECT_EQ(table_->FieldByName("Text").AsString(), "kept");
}

// A query that reads the BLOB column leaves no lock on the table, which stays open: the commit of
// a later transaction needs the writer locks, and a lock of this process's own would refuse them.
TEST_F(DataSetBlobTest, AQueryOfTheBlobColumnLeavesNoLockThatRefusesACommit) {
    table_->AppendRecord(std::vector<platform::Variant>{1, "kept in the BLOB file"});
    // Opened again, the table has none of the value's blocks in its cache.
    table_->Close();
    table_->Open();
    TOSTRELQuery query(nullptr);
    query.SetDatabaseName("Test");
    query.SetSQL("SELECT * FROM Notes WHERE ID = 1");
    query.Open();
    EXPECT_EQ(query.FieldByName("Text").AsString(), "kept in the BLOB file");
    query.Close();

    database_->StartTransaction();
    EXPECT_EQ(EngineCode([this] { database_->Commit(); }), 0);
    EXPECT_FALSE(database_->InTransaction());
}

}  // namespace
}  // namespace koralind::sql::dataset_test
