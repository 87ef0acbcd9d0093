// The system tables of a new database: the script makes all eleven with the columns the program
// and its peers name letter for letter and the indexes the main window relies on, and running it
// again over a folder that holds some of them leaves their rows alone.

#include "collection/install/system_tables.h"

#include <gtest/gtest.h>

#include "tests/collection/support/database_fixture.h"

namespace koralind::collection {
namespace {

using testing::DatabaseTest;

class SystemTablesTest : public DatabaseTest {
protected:
    // "name:fields:options" per index, options P (primary) and U (unique).
    std::string Indexes(const std::string& tableName) {
        auto table = OpenTable(tableName);
        table->IndexDefs().Update();
        std::string summary;
        for (std::size_t i = 0; i < table->IndexDefs().Count(); ++i) {
            const platform::db::TIndexDef& index = table->IndexDefs()[i];
            summary += index.Name() + ":" + index.Fields() + ":";
            if (index.Options().Contains(platform::db::ixPrimary)) summary += "P";
            if (index.Options().Contains(platform::db::ixUnique)) summary += "U";
            summary += "\n";
        }
        return summary;
    }
    std::string ColumnNames(const std::string& tableName) {
        auto table = OpenTable(tableName);
        std::string names;
        for (std::size_t i = 0; i < table->FieldCount(); ++i) {
            if (i > 0) names += ",";
            names += table->Fields()[i]->FieldName();
        }
        return names;
    }
};

TEST_F(SystemTablesTest, MakesEveryTableWithTheColumnsAndIndexesTheProgramNames) {
    CreateSystemTables(*database_);
    for (const std::string& name : SystemTableNames()) {
        SCOPED_TRACE(name);
        EXPECT_NO_THROW(OpenTable(name));
    }
    EXPECT_EQ(SystemTableNames().size(), 11u);
    // Published records and sample data name the list rows' columns so.
    EXPECT_EQ(ColumnNames("listdata"),
              "CID,FldName,ItemID,Column1,Column2,Column3,Column4,Column5,imageindex,temprecord");
    EXPECT_EQ(ColumnNames("weblinks"), "LinkID,CID,Group,Link,Text");
    EXPECT_EQ(Indexes("weblinks"), ":LinkID:PU\nGroup:Group:\n");
    EXPECT_EQ(Indexes("picklistchoices"), ":recid:PU\nCID:CID:\nLID:LID:\n");
}

TEST_F(SystemTablesTest, ASecondRunKeepsTheTablesThatExistAndMakesTheMissingOnes) {
    CreateSystemTables(*database_);
    Exec("INSERT INTO weblinks (CID, \"Group\", Link) VALUES (1, 'Auctions', 'example.org')");
    Exec("DROP TABLE deleted");
    CreateSystemTables(*database_);
    EXPECT_EQ(Select("SELECT Link FROM weblinks"), "example.org\n");
    EXPECT_NO_THROW(OpenTable("deleted"));
}

TEST_F(SystemTablesTest, TellsSystemTablesByNameWithoutRegardToCaseOrExtension) {
    for (const char* name : {"collections", "COLLECTIONS.DAT", "Templates.dat", "weblinks"}) {
        EXPECT_TRUE(IsSystemTableName(name)) << name;
    }
    for (const char* name : {"stamps", "collections2", ".dat", "dat"}) {
        EXPECT_FALSE(IsSystemTableName(name)) << name;
    }
}

}  // namespace
}  // namespace koralind::collection
