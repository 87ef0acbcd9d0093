/*
 * Fills a SQLite database with the generated stamp rows and runs queries on it, reducing each
 * result to a sum that can be compared with the rows the program shows. The constructor creates,
 * indexes and fills the table, so an object is ready for Select once built. Failures to open the
 * database or execute a statement go to FailSqlite.
 */
#include "bench/app/sqlite_stamps.h"

#include <sqlite3.h>

#include <string_view>

#include "bench/app/stamp_rows.h"
#include "bench/support/sqlite_statement.h"

namespace koralind::app::bench {
namespace {

using ::koralind::bench::FailSqlite;
using ::koralind::bench::TSqliteStatement;

// Text is passed as a view into the value, which must therefore outlive the statement's use; in
// Select the caller's parameters do.
void Bind(TSqliteStatement& statement, int n, const TSqlValue& value) {
    if (const auto* number = std::get_if<std::int64_t>(&value)) {
        statement.Bind(n, *number);
    } else {
        statement.Bind(n, std::string_view(std::get<std::string>(value)));
    }
}

// The stamps template's item table, as the collection creates it.
constexpr const char* kCreateItems =
    "CREATE TABLE Stamps(ITEMID INTEGER PRIMARY KEY, PARENTID INTEGER, CID INTEGER, "
    "kvFavorites INTEGER, kvModifiedSincePublish INTEGER, CachePreviewField VARCHAR(40), "
    "CachePreviewSize VARCHAR(10), CachedPreview BLOB, Temprecord INTEGER, Title VARCHAR(80), "
    "Country VARCHAR(40), Year INTEGER, FaceValue NUMERIC, CatalogueValue NUMERIC, "
    "Acquired TIMESTAMP, Mounted INTEGER, Condition VARCHAR(20), Cancellation VARCHAR(80), "
    "Picture BLOB, Notes TEXT, CatalogueLink VARCHAR(250), Certificate VARCHAR(250))";

}  // namespace

// Hashes byte by byte, wrapping modulo 2^64. The closing 0xff, a byte UTF-8 text cannot contain,
// marks the cell's end, so that "ab", "c" and "a", "bc" are hashed as different input.
void TRowSum::Add(std::string_view cell) {
    for (unsigned char c : cell) row_ = (row_ ^ c) * 1099511628211ull;
    row_ = (row_ ^ 0xff) * 1099511628211ull;
}

// Row hashes are added, so the order of rows does not change the sum, while a duplicated row does:
// with XOR, two equal rows would cancel out.
void TRowSum::EndRow() {
    sum_ += row_;
    row_ = 1469598103934665603ull;
    ++rows_;
}

TSqliteStamps::TSqliteStamps(const std::string& folder, std::int32_t cid) {
    if (sqlite3_open((folder + "/stamps.sqlite").c_str(), &db_) != SQLITE_OK) FailSqlite(db_, "open");
    Execute(kCreateItems);
    Execute("CREATE INDEX StampsCid ON Stamps(CID)");
    // One transaction for the whole fill; otherwise SQLite would commit each insert by itself,
    // which is far slower.
    Execute("BEGIN");
    {
        TSqliteStatement insert(db_,
                          "INSERT INTO Stamps(ITEMID, CID, Title, Country, Condition, Year) "
                          "VALUES(?, ?, ?, ?, ?, ?)");
        const int count = StampCount();
        for (int i = 0; i < count; ++i) {
            const TStampRow row = StampRow(i);
            insert.Bind(1, std::int64_t{row.ItemId});
            insert.Bind(2, std::int64_t{cid});
            insert.Bind(3, std::string_view(row.Title));
            insert.Bind(4, std::string_view(row.Country));
            insert.Bind(5, std::string_view(row.Condition));
            insert.Bind(6, std::int64_t{row.Year});
            insert.Step();
            // A stepped statement must be reset before SQLite accepts new bindings.
            insert.Reset();
        }
    }
    Execute("COMMIT");
    // Run after the fill, so that the query planner's statistics describe the rows now in the
    // table.
    Execute("ANALYZE");
}

TSqliteStamps::~TSqliteStamps() { sqlite3_close(db_); }

void TSqliteStamps::Execute(const std::string& sql) {
    if (sqlite3_exec(db_, sql.c_str(), nullptr, nullptr, nullptr) != SQLITE_OK) FailSqlite(db_, sql);
}

// Adds to the sum it is given, so a query for the records and one for their count can share it.
// Only the first summedColumns columns enter the sum; parameters are numbered from 1, as SQLite
// does.
void TSqliteStamps::Select(const std::string& sql, const std::vector<TSqlValue>& parameters,
                           TRowSum& sum, int summedColumns) {
    TSqliteStatement statement(db_, sql);
    for (std::size_t i = 0; i < parameters.size(); ++i)
        Bind(statement, static_cast<int>(i) + 1, parameters[i]);
    while (statement.Step()) {
        for (int column = 0; column < summedColumns; ++column) {
            sum.Add(statement.Text(column));
        }
        sum.EndRow();
    }
}

}  // namespace koralind::app::bench
