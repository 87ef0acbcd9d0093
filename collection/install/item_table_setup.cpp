/*
 * Makes item tables one Prepare call at a time and remembers in created_ the ones it made. The
 * destructor drops whatever is still in that list, and Keep empties it once the caller has
 * succeeded.
 */
#include "collection/install/item_table_setup.h"

#include "collection/install/collection_error.h"
#include "collection/install/database_access.h"
#include "collection/install/item_table_sql.h"

namespace koralind::collection {

TItemTableSetup::~TItemTableSetup() {
    for (auto name = created_.rbegin(); name != created_.rend(); ++name) {
        try {
            Run(DropItemTableSql(*name));
        } catch (...) {
            // The failure that undoes the creation is the one the caller hears of.
        }
    }
}

void TItemTableSetup::Run(const std::string& statement) {
    NewQuery(database_, statement)->ExecSQL();
}

void TItemTableSetup::Prepare(const std::string& tableName, const std::string& columnList,
                              bool dropExisting) {
    bool exists = NewTable(database_, tableName)->Exists();
    if (exists && dropExisting) {
        auto count = NewQuery(database_, "select count(*) as cnt from " + tableName);
        count->Open();
        // The count takes in every row, whichever collection it belongs to, so a single record is
        // enough to refuse the drop.
        if (count->FieldByName("cnt").AsInteger() > 0) {
            throw ECollectionError("The item table " + tableName +
                                   " keeps records of other collections: it is not dropped.");
        }
        count->Close();
        Run(DropItemTableSql(tableName));
        exists = false;
    }
    // A shared table never enters created_, so the destructor leaves it and its records alone.
    if (exists) return;
    Run(CreateItemTableSql(tableName, columnList));
    // Noted before the indexes are made: if one of them fails, the destructor still drops the
    // table.
    created_.push_back(tableName);
    Run(CreateItemIdIndexSql(tableName));
    Run(CreateItemCidIndexSql(tableName));
}

}  // namespace koralind::collection
