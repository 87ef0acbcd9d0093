/*
 * Runs the benchmark's item operations as SQL on one SQLite connection held for the life of the
 * store. Bulk changes sit between an explicit BEGIN and COMMIT, while RaisePricesOneByOne leaves
 * each update to commit by itself. Statements are locals of the method that prepares them, and
 * queries turn their rows into a checksum that can be compared with another store's. Create has to
 * come first, since the remaining operations expect the items table.
 */
#include "sqlite_item_store.h"

#include <sqlite3.h>

#include <cmath>
#include <stdexcept>
#include <string>
#include <vector>

#include "bench/support/sqlite_statement.h"

namespace koralind::bench {
namespace {

using TStatement = TSqliteStatement;

// Column 0 must be the id and column 1 the name; the statement is stepped to its end.
TChecksum IdsAndNames(TStatement& statement) {
    TChecksum sum;
    while (statement.Step()) sum.Add(statement.Int(0), statement.Text(1));
    return sum;
}

}  // namespace

TSqliteItemStore::TSqliteItemStore(const std::string& folder) {
    const std::string path = folder + "/items.sqlite";
    if (sqlite3_open(path.c_str(), &db_) != SQLITE_OK) FailSqlite(db_, "open");
    // This is a setting of the connection, not of the file: RaisePricesOneByOne changes it and has
    // to put it back.
    Execute("PRAGMA synchronous=FULL");
}

TSqliteItemStore::~TSqliteItemStore() {
    // sqlite3_close refuses while a prepared statement is left, so no statement may be kept beyond
    // its method.
    sqlite3_close(db_);
}

void TSqliteItemStore::Execute(const char* sql) {
    if (sqlite3_exec(db_, sql, nullptr, nullptr, nullptr) != SQLITE_OK) FailSqlite(db_, sql);
}

void TSqliteItemStore::Create(bool secondaryIndexes) {
    // Dropping the table drops its indexes too, by_category included, so their names are free to
    // be created again.
    Execute("DROP TABLE IF EXISTS items");
    Execute(
        "CREATE TABLE items (id INTEGER PRIMARY KEY, name TEXT, category TEXT, "
        "acquired INTEGER, price REAL, memo TEXT)");
    if (!secondaryIndexes) return;
    Execute("CREATE INDEX by_name ON items(name)");
    Execute("CREATE INDEX by_date ON items(acquired)");
}

void TSqliteItemStore::Insert(std::span<const TItemRow> rows, int commitEvery) {
    TStatement insert(db_, "INSERT INTO items VALUES (?, ?, ?, ?, ?, ?)");
    Execute("BEGIN");
    int inTransaction = 0;
    for (const TItemRow& row : rows) {
        insert.Bind(1, std::int64_t{row.Id}).Bind(2, row.Name).Bind(3, row.Category);
        insert.Bind(4, std::int64_t{row.AcquiredDay}).Bind(5, row.Price).Bind(6, row.Memo);
        insert.Step();
        // A stepped statement must be reset before new values can be bound.
        insert.Reset();
        // With five rows and commitEvery 2, commits fall after rows two and four, and the last
        // COMMIT takes the fifth. Zero or less puts all rows in one transaction.
        if (commitEvery > 0 && ++inTransaction == commitEvery) {
            Execute("COMMIT");
            Execute("BEGIN");
            inTransaction = 0;
        }
    }
    Execute("COMMIT");
}

TChecksum TSqliteItemStore::LookupIds(std::span<const std::int32_t> ids) {
    TStatement find(db_, "SELECT id, name FROM items WHERE id = ?");
    TChecksum sum;
    for (std::int32_t id : ids) {
        find.Bind(1, std::int64_t{id});
        // The id is the primary key, so one step finds the only possible row.
        if (find.Step()) sum.Add(find.Int(0), find.Text(1));
        find.Reset();
    }
    return sum;
}

TChecksum TSqliteItemStore::ScanCategoryAbovePrice(std::string_view category, double minPrice) {
    TStatement scan(db_, "SELECT id, name FROM items WHERE category = ? AND price > ?");
    scan.Bind(1, category).Bind(2, minPrice);
    return IdsAndNames(scan);
}

TChecksum TSqliteItemStore::NamePrefix(std::string_view prefix) {
    // GLOB tells upper from lower case, and *, ? or [ in the prefix would act as pattern
    // characters.
    TStatement scan(db_, "SELECT id, name FROM items WHERE name GLOB ?");
    const std::string pattern = std::string(prefix) + "*";
    scan.Bind(1, std::string_view(pattern));
    return IdsAndNames(scan);
}

TChecksum TSqliteItemStore::DateRange(std::int32_t fromDay, std::int32_t toDay) {
    // BETWEEN takes in both ends, and finds nothing when fromDay is after toDay.
    TStatement scan(db_, "SELECT id, name FROM items WHERE acquired BETWEEN ? AND ?");
    scan.Bind(1, std::int64_t{fromDay}).Bind(2, std::int64_t{toDay});
    return IdsAndNames(scan);
}

TChecksum TSqliteItemStore::RaisePricesInDateRange(std::int32_t fromDay, std::int32_t toDay) {
    Execute("BEGIN");
    TChecksum sum;
    {
        TStatement scan(db_, "SELECT id, name, price FROM items WHERE acquired BETWEEN ? AND ?");
        TStatement update(db_, "UPDATE items SET price = ? WHERE id = ?");
        scan.Bind(1, std::int64_t{fromDay}).Bind(2, std::int64_t{toDay});
        // The scan stays open while its rows are updated; only the price changes, which the scan
        // does not search on.
        while (scan.Step()) {
            sum.Add(scan.Int(0), scan.Text(1));
            update.Bind(1, RaisedPrice(scan.Real(2))).Bind(2, std::int64_t{scan.Int(0)});
            update.Step();
            update.Reset();
        }
    }
    Execute("COMMIT");
    return sum;
}

// Each UPDATE commits on its own. Our engine writes a change posted outside a transaction
// without flushing it to the disk, so SQLite does not sync these commits either.
TChecksum TSqliteItemStore::RaisePricesOneByOne(std::int32_t fromDay, std::int32_t toDay) {
    struct TChange {
        std::int32_t Id;
        double Price;
    };
    // The new prices are gathered first, so that the scan is over before the first update commits.
    std::vector<TChange> changes;
    TChecksum sum;
    {
        TStatement scan(db_, "SELECT id, name, price FROM items WHERE acquired BETWEEN ? AND ?");
        scan.Bind(1, std::int64_t{fromDay}).Bind(2, std::int64_t{toDay});
        while (scan.Step()) {
            sum.Add(scan.Int(0), scan.Text(1));
            changes.push_back({scan.Int(0), RaisedPrice(scan.Real(2))});
        }
    }
    Execute("PRAGMA synchronous=OFF");
    {
        TStatement update(db_, "UPDATE items SET price = ? WHERE id = ?");
        for (const TChange& change : changes) {
            update.Bind(1, change.Price).Bind(2, std::int64_t{change.Id});
            update.Step();
            update.Reset();
        }
    }
    Execute("PRAGMA synchronous=FULL");
    return sum;
}

TChecksum TSqliteItemStore::DeleteIdRange(std::int32_t fromId, std::int32_t toId) {
    Execute("BEGIN");
    TChecksum sum;
    {
        TStatement scan(db_, "SELECT id, name FROM items WHERE id BETWEEN ? AND ?");
        scan.Bind(1, std::int64_t{fromId}).Bind(2, std::int64_t{toId});
        // The rows are summed before the DELETE, inside the same transaction, since afterwards
        // nothing is left to read.
        sum = IdsAndNames(scan);
        TStatement erase(db_, "DELETE FROM items WHERE id BETWEEN ? AND ?");
        erase.Bind(1, std::int64_t{fromId}).Bind(2, std::int64_t{toId});
        erase.Step();
    }
    Execute("COMMIT");
    return sum;
}

TChecksum TSqliteItemStore::AddCategoryIndex() {
    Execute("CREATE INDEX by_category ON items(category)");
    TStatement count(db_, "SELECT count(*) FROM items");
    count.Step();
    TChecksum sum;
    sum.Count = count.Int(0);
    return sum;
}

// Prices are summed as whole cents, so that a last-digit difference in the stored double does not
// change the answer.
TChecksum TSqliteItemStore::AllPrices() {
    TStatement scan(db_, "SELECT id, price FROM items");
    TChecksum sum;
    while (scan.Step()) sum.Add(scan.Int(0), std::to_string(std::llround(scan.Real(1) * 100)));
    return sum;
}

}  // namespace koralind::bench
