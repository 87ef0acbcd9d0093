/*
 * Supplies the parts of a record's duplicate: its caption, its fields and its list rows. Fields
 * are paired by position, so source and target need the same column order.
 */
#include "app/records/record_copy.h"

#include "collection/install/database_access.h"
#include "platform/db/dataset.h"
#include "platform/db/field.h"

namespace koralind::app {
namespace {

constexpr std::string_view kCopyOf = "Copy of ";

// The key is known by its type, not by its name.
bool IsItemKey(const platform::db::TField& field) {
    return field.DataType() == platform::db::ftAutoInc;
}

void CopyValue(const platform::db::TField& source, platform::db::TField& target) {
    // Null is carried over as null, not as an empty text or zero.
    if (source.IsNull()) {
        target.Clear();
    } else if (source.IsBlob()) {
        // A BLOB field's AsString is its bytes, untouched.
        target.SetAsString(source.AsString());
    } else {
        target.SetValue(source.Value());
    }
}

}  // namespace

std::string DuplicateCaption(const std::string& sourceCaption, bool copyOf) {
    if (!copyOf || sourceCaption.starts_with(kCopyOf)) return sourceCaption;
    return std::string(kCopyOf) + sourceCaption;
}

void CopyRecordFields(const platform::db::TDataSet& source, platform::db::TDataSet& target) {
    // The shorter record sets the limit: with 12 and 10 fields, the first 10 are visited.
    const std::size_t count = std::min(source.FieldCount(), target.FieldCount());
    for (std::size_t i = 0; i < count; ++i) {
        platform::db::TField& to = *target.Fields()[i];
        if (IsItemKey(to)) continue;
        CopyValue(*source.Fields()[i], to);
    }
}

void CopyListRows(sql::TOSTRELDatabase& database, std::int32_t cid, std::int32_t sourceItemId,
                  std::int32_t itemId) {
    auto rows =
        collection::NewQuery(database, "select * from listdata where itemid=:itemid and cid=:cid");
    rows->ParamByName("itemid").SetAsInteger(sourceItemId);
    rows->ParamByName("cid").SetAsInteger(cid);
    rows->Open();
    // An item without list rows needs no transaction, and listdata is not opened for writing.
    if (rows->IsEmpty()) return;
    auto listData = collection::NewTable(database, "listdata.dat");
    collection::TDatabaseTransaction transaction(database);
    listData->Open();
    for (rows->First(); !rows->Eof(); rows->Next()) {
        listData->Insert();
        CopyRecordFields(*rows, *listData);
        // This has to follow the field copy, which has just written the source's item id here.
        listData->FieldByName("itemid").SetAsInteger(itemId);
        listData->Post();
    }
    listData->Close();
    transaction.Commit();
}

}  // namespace koralind::app
