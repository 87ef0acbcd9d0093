/*
 * Builds and runs the SQL for pick list choices, which are kept per collection number (CID) and
 * list name (LID). The text functions make the statements; ReadPickListChoices and
 * AddPickListChoice run them on the caller's database. Texts go through QuotedSqlString, numbers
 * are written directly.
 */
#include "collection/pages/pick_lists.h"

#include <algorithm>

#include "collection/common/sql_text.h"
#include "collection/install/database_access.h"
#include "platform/db/field.h"

namespace koralind::collection {
namespace {

// What trimming leaves nothing of: blanks and control characters only.
bool IsBlank(std::string_view text) {
    // An empty text counts as blank too. The cast keeps bytes above 127 from turning negative and
    // passing as control characters.
    return std::all_of(text.begin(), text.end(),
                       [](char c) { return static_cast<unsigned char>(c) <= ' '; });
}

}  // namespace

std::string PickListChoicesSql(std::int32_t cid, std::string_view listName, bool ordered) {
    std::string sql = "select Item\nFROM picklistchoices\nWHERE CID = " + std::to_string(cid) +
                      "\nAND LID = " + QuotedSqlString(listName);
    if (ordered) sql += "\nOrder by item";
    return sql;
}

std::string PickListChoiceSql(std::int32_t cid, std::string_view listName, std::string_view item) {
    // Built on the unordered form, because a condition cannot follow an "Order by".
    return PickListChoicesSql(cid, listName, false) + "\nAND Item = " + QuotedSqlString(item);
}

std::string InsertPickListChoiceSql(std::int32_t cid, std::string_view listName,
                                    std::string_view item) {
    return "insert into picklistchoices(cid,lid,item) \nvalues (\n" + std::to_string(cid) + ",\n" +
           QuotedSqlString(listName) + ",\n" + QuotedSqlString(item) + ")";
}

std::vector<std::string> ReadPickListChoices(sql::TOSTRELDatabase& database, std::int32_t cid,
                                             std::string_view listName, bool ordered) {
    auto query = NewQuery(database, PickListChoicesSql(cid, listName, ordered));
    query->Open();
    std::vector<std::string> choices;
    for (query->First(); !query->Eof(); query->Next()) {
        choices.push_back(query->FieldByName("item").AsString());
    }
    return choices;
}

// Returns true only if a new row was inserted; a blank or already known item gives false.
bool AddPickListChoice(sql::TOSTRELDatabase& database, std::int32_t cid, std::string_view listName,
                       const std::string& item) {
    if (IsBlank(item)) return false;
    // The table keeps a text without its trailing blanks, so the text is looked up so too:
    // "Malta " left twice must find the "Malta" stored the first time.
    const std::string stored = item.substr(0, item.find_last_not_of(' ') + 1);
    auto query = NewQuery(database, PickListChoiceSql(cid, listName, stored));
    query->Open();
    const bool known = !query->Eof();
    query->Close();
    if (known) return false;
    // IsBlank has ruled out texts of blanks alone, so the trimming above found a character to stop
    // at. The item itself is inserted as typed.
    NewQuery(database, InsertPickListChoiceSql(cid, listName, item))->ExecSQL();
    return true;
}

}  // namespace koralind::collection
