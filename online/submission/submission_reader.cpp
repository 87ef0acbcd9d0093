/*
 * Reads a CSubmission document into records in memory and stores such a record in the open
 * collection. ReadSubmission touches no database, so a document that does not parse raises before
 * anything is written. StoreSubmissionRecord takes one record at a time: it posts the item row
 * first, then ties the list rows to that row's ITEMID.
 */
#include "online/submission/submission_reader.h"

#include <pugixml.hpp>

#include "collection/install/database_access.h"
#include "collection/template/base64_text.h"
#include "platform/db/field.h"
#include "platform/text_compare.h"

namespace koralind::online {
namespace {

std::string Attribute(const pugi::xml_node& node, const char* name) {
    return node.attribute(name).as_string();
}

// The columns the reader sets itself: the database gives ITEMID, the open collection CID, and
// the reading Temprecord.
bool SetByTheReader(std::string_view columnName) {
    return platform::SameText(columnName, "ITEMID") || platform::SameText(columnName, "CID") ||
           platform::SameText(columnName, "Temprecord");
}

}  // namespace

// listFieldAttribute names the Item attribute that holds the list field's name. pugixml compares
// attribute names with their letter case, so it must be spelled as the document spells it.
std::vector<TSubmissionRecord> ReadSubmission(std::string_view document,
                                              std::string_view listFieldAttribute) {
    pugi::xml_document xml;
    const pugi::xml_parse_result parsed = xml.load_buffer(document.data(), document.size());
    if (!parsed) {
        throw ESubmissionDocument(std::string("The record document is not valid XML: ") +
                                  parsed.description());
    }
    // Searches at any depth, so CSubmission may sit inside another element. One without a CRec
    // gives an empty list, not an error.
    const pugi::xml_node submission = xml.select_node("//CSubmission").node();
    if (!submission) throw ESubmissionDocument("The record document holds no CSubmission element.");
    const std::string listField(listFieldAttribute);
    std::vector<TSubmissionRecord> records;
    for (const pugi::xml_node rec : submission.children("CRec")) {
        TSubmissionRecord record;
        record.ItemId = Attribute(rec, "itemid");
        // Without a CollectionData element the loop runs over a null node and the record just has
        // no fields; Listdata below works the same way.
        for (const pugi::xml_node field : rec.child("CollectionData").children("Field")) {
            record.Fields.emplace_back(Attribute(field, "Name"),
                                       collection::DecodeBase64Text(Attribute(field, "Value")));
        }
        for (const pugi::xml_node item : rec.child("Listdata").children("Item")) {
            TSubmissionListRow row;
            row.FieldName = Attribute(item, listField.c_str());
            for (int i = 0; i < 5; ++i) {
                // Index 0 to 4 reads Column1 to Column5; a missing attribute leaves its text
                // empty.
                row.Columns[i] = Attribute(item, ("Column" + std::to_string(i + 1)).c_str());
            }
            record.ListRows.push_back(std::move(row));
        }
        records.push_back(std::move(record));
    }
    return records;
}

std::int32_t StoreSubmissionRecord(const TPublishTarget& target, const TSubmissionRecord& record,
                                   bool temporary) {
    auto items = collection::NewTable(*target.Database, target.ItemTableName);
    items->Open();
    items->Append();
    for (const auto& [name, value] : record.Fields) {
        // SubmissionRecord writes ITEMID as a Field like other columns, so it does arrive here;
        // storing it would carry over the id from the source table.
        if (SetByTheReader(name)) continue;
        // A field for which the table has no column is passed over, so the rest of the record is
        // still stored.
        if (platform::db::TField* column = items->FindField(name)) column->SetAsString(value);
    }
    items->FieldByName("CID").SetAsInteger(target.CollectionId);
    items->FieldByName("Temprecord").SetAsBoolean(temporary);
    items->Post();
    // Read only after Post, when the row has the id the database gave it; the list rows and the
    // caller need that id.
    const std::int32_t itemId = items->FieldByName("ITEMID").AsInteger();

    auto listRows = collection::NewTable(*target.Database, "listdata");
    listRows->Open();
    for (const TSubmissionListRow& row : record.ListRows) {
        listRows->Append();
        listRows->FieldByName("CID").SetAsInteger(target.CollectionId);
        listRows->FieldByName("FldName").SetAsString(row.FieldName);
        listRows->FieldByName("ItemID").SetAsInteger(itemId);
        for (int i = 0; i < 5; ++i) {
            listRows->FieldByName("Column" + std::to_string(i + 1)).SetAsString(row.Columns[i]);
        }
        listRows->FieldByName("temprecord").SetAsBoolean(temporary);
        listRows->Post();
    }
    return itemId;
}

}  // namespace koralind::online
