// A BLOB written through the dataset is finished by the post that stores it: the cursor keeps
// no buffer of it afterwards, so a dataset can write any number of BLOB values.

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "dataset_fixture.h"
#include "engine/field_types.h"

namespace koralind::sql::dataset_test {
namespace {

using namespace engine;

class DataSetBlobPostTest : public DataSetTest {
protected:
    void SetUp() override {
        CreateTable("Notes", {{Field("ID", fldInteger), Field("Text", fldBlob, 0, fldstMemo)},
                              IndexSpec{"", {1}},
                              {}});
        table_ = MakeTable("Notes");
        table_->Open();
    }

    std::unique_ptr<TestTable> table_;
};

// More posts than the cursor can hold open BLOBs at once.
constexpr int kManyValues = 100;

TEST_F(DataSetBlobPostTest, PostedValuesLeaveNoOpenBlobBehind) {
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

TEST_F(DataSetBlobPostTest, ACancelledValueIsDroppedAndItsBlobClosed) {
    table_->AppendRecord(std::vector<platform::Variant>{1, "kept"});
    for (int round = 0; round < kManyValues; ++round) {
        table_->Edit();
        table_->FieldByName("Text").SetAsString("dropped");
        table_->Cancel();
    }
    EXPECT_EQ(table_->FieldByName("Text").AsString(), "kept");
}

}  // namespace
}  // namespace koralind::sql::dataset_test
