// The window keeps the collections table open for its whole life; a query that reads a
// collection's stored template from that table must not keep later writes of the database out.

#include <gtest/gtest.h>

#include "engine/base/engine_settings.h"
#include "app/shell/main_window.h"
#include "collection/install/database_access.h"
#include "collection/pages/koralind.h"
#include "platform/db/field.h"
#include "sql/table.h"
#include "tests/app/support/program_fixture.h"

namespace koralind::app::testing {
namespace {

// A lock left behind then makes the write fail after a few tries instead of a minute's.
class CollectionTemplateReadTest : public ProgramTest {
protected:
    CollectionTemplateReadTest() : saved_(engine::CurrentEngineSettings()) {
        engine::CurrentEngineSettings().structuralLockAttempts = 3;
        engine::CurrentEngineSettings().structuralLockWaitMs = 0;
    }
    ~CollectionTemplateReadTest() override { engine::CurrentEngineSettings() = saved_; }

    engine::EngineSettings saved_;
};

TEST_F(CollectionTemplateReadTest, ReadingTheTemplateLeavesTheDatabaseWritable) {
    Seed();
    Start();
    const std::int32_t cid = AddCollection("koralind-stamps", "My Stamps");
    ASSERT_TRUE(Window().collections->Active());
    {
        auto query = collection::NewQuery(
            *Window().Koralind, "SELECT templatedata FROM Collections WHERE CID = " +
                                    std::to_string(cid));
        query->Open();
        EXPECT_FALSE(query->FieldByName("templatedata").AsString().empty());
        query->Close();
    }
    for (const char* write :
         {"delete from deleted where cid = 99", "update collections set onlineenabled = true"}) {
        SCOPED_TRACE(write);
        EXPECT_NO_THROW(Exec(write));
    }
}

}  // namespace
}  // namespace koralind::app::testing
