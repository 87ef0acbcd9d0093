/*
 * Builds the statements for list rows, check marks and pick list choices as lists of lines,
 * without running them. The key's ids and names are written into the text, while the row values
 * stay parameters for the caller to fill in.
 */
#include "collection/controls/lists/list_data_sql.h"

#include "collection/common/sql_text.h"

namespace koralind::collection {
namespace {

std::string Id(std::int32_t id) {
    return std::to_string(id);
}

}  // namespace

std::vector<std::string> LoadRowsSql(const TListDataKey& key) {
    return {"select imageindex,column1,column2,column3,column4,column5",
            " FROM listdata WHERE CID = " + Id(key.CID) +
                " AND fldname = " + QuotedSqlString(key.FieldName) +
                " AND itemid = " + Id(key.ItemID)};
}

// The three conditions match those of LoadRowsSql, so this removes the rows that a load with the
// same key would read, and no other field's or item's rows.
std::vector<std::string> DeleteRowsSql(const TListDataKey& key) {
    return {"delete", " FROM listdata", " WHERE CID = " + Id(key.CID),
            " AND fldname = " + QuotedSqlString(key.FieldName),
            " AND itemid = " + Id(key.ItemID)};
}

std::vector<std::string> InsertRowSql(const TListDataKey& key) {
    return {"INSERT INTO LISTDATA (CID,FLDNAME,ITEMID,COLUMN1,COLUMN2,COLUMN3,COLUMN4,COLUMN5)",
            "Values (" + Id(key.CID) + "," + QuotedSqlString(key.FieldName) + "," +
                Id(key.ItemID) + ",:column1,:column2,:column3,:column4,:column5)"};
}

// A check is a row of the same table with its text in column1, where LoadChecksSql reads it back.
std::vector<std::string> InsertCheckSql(const TListDataKey& key) {
    return {"INSERT INTO LISTDATA (CID,FLDNAME,ITEMID,COLUMN1)",
            " Values (" + Id(key.CID) + "," + QuotedSqlString(key.FieldName) + "," +
                Id(key.ItemID) + ",:column1)"};
}

std::vector<std::string> LoadChecksSql(const TListDataKey& key) {
    return {"select column1", " FROM listdata", " WHERE CID = " + Id(key.CID),
            " AND fldname = " + QuotedSqlString(key.FieldName),
            " AND itemid = " + Id(key.ItemID)};
}

std::vector<std::string> LoadChoicesSql(std::int32_t cid, const std::string& listName) {
    return {"select Item", " FROM picklistchoices", " WHERE CID = " + Id(cid),
            " AND LID = " + QuotedSqlString(listName)};
}

}  // namespace koralind::collection
