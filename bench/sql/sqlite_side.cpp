/*
 * Runs the benchmark's SQL on a SQLite database file, as the reference side of the comparison. The
 * constructor opens the one connection that Load, Exec and Select share, and Load must come before
 * statements that use its three tables. Each of these prepares its statements as locals, so they
 * are finalised before the connection closes; a failed prepare or step is thrown as an exception.
 */
#include <sqlite3.h>

#include <stdexcept>

#include "bench/support/sqlite_statement.h"
#include "sql_sides.h"

namespace koralind::bench::sql {
namespace {

using TStatement = TSqliteStatement;

class TSqliteSide final : public TSqlSide {
public:
    explicit TSqliteSide(const std::string& folder) {
        const std::string path = folder + "/catalogue.sqlite";
        if (sqlite3_open(path.c_str(), &db_) != SQLITE_OK) FailSqlite(db_, "open");
        // Syncs to disk at each commit, which the durable commit per statement depends on.
        Exec("PRAGMA synchronous=FULL");
    }
    ~TSqliteSide() override { sqlite3_close(db_); }

    void Load(const std::vector<TCatalogueItem>& items) override {
        Exec(
            "CREATE TABLE items (id INTEGER PRIMARY KEY, title TEXT, country TEXT, year INTEGER, "
            "value REAL, maker INTEGER, memo TEXT)");
        Exec("CREATE TABLE makers (id INTEGER PRIMARY KEY, name TEXT, region INTEGER)");
        Exec("CREATE TABLE regions (id INTEGER PRIMARY KEY, name TEXT)");
        // Without this each insert would be a transaction of its own, with its own sync.
        Exec("BEGIN");
        TStatement item(db_, "INSERT INTO items VALUES (?, ?, ?, ?, ?, ?, ?)");
        for (const TCatalogueItem& row : items) {
            item.Bind(1, std::int64_t{row.Id});
            item.Bind(2, row.Title);
            item.Bind(3, row.Country);
            item.Bind(4, std::int64_t{row.Year});
            item.Bind(5, row.Value);
            item.Bind(6, std::int64_t{row.Maker});
            item.Bind(7, row.Memo);
            item.Step();
            // SQLite refuses new bindings on a statement that has been stepped but not reset, so
            // the next row needs this.
            item.Reset();
        }
        TStatement maker(db_, "INSERT INTO makers VALUES (?, ?, ?)");
        for (std::int32_t id = 1; id <= kMakerCount; ++id) {
            // Bind keeps only a pointer to the text, so the name needs a variable that lives past
            // Step.
            const std::string name = MakerName(id);
            maker.Bind(1, std::int64_t{id});
            maker.Bind(2, name);
            // The remainder runs from 0 to kRegionCount - 1, so adding 1 gives an id the regions
            // table holds: maker kRegionCount gets region 1.
            maker.Bind(3, std::int64_t{id % kRegionCount + 1});
            maker.Step();
            maker.Reset();
        }
        TStatement region(db_, "INSERT INTO regions VALUES (?, ?)");
        for (std::int32_t id = 1; id <= kRegionCount; ++id) {
            const std::string name = RegionName(id);
            region.Bind(1, std::int64_t{id});
            region.Bind(2, name);
            region.Step();
            region.Reset();
        }
        Exec("COMMIT");
    }

    std::int64_t Exec(const std::string& sql) override {
        TStatement statement(db_, sql);
        while (statement.Step()) {
        }
        // SQLite sets this count on INSERT, UPDATE and DELETE; after other statements it still
        // holds the earlier one.
        return sqlite3_changes(db_);
    }

    TChecksum Select(const std::string& sql) override {
        TStatement statement(db_, sql);
        TChecksum sum;
        sqlite3_stmt* handle = statement.Handle();
        const int columns = sqlite3_column_count(handle);
        while (statement.Step()) {
            sum.BeginRow();
            for (int i = 0; i < columns; ++i) {
                switch (sqlite3_column_type(handle, i)) {
                    case SQLITE_NULL:
                        sum.Null();
                        break;
                    case SQLITE_INTEGER:
                    case SQLITE_FLOAT:
                        // Integers and reals both enter the checksum as doubles, so 3 and 3.0
                        // count as the same value.
                        sum.Number(sqlite3_column_double(handle, i));
                        break;
                    default:
                        sum.Text(reinterpret_cast<const char*>(sqlite3_column_text(handle, i)));
                        break;
                }
            }
            sum.EndRow();
        }
        return sum;
    }

    std::int32_t RowsPerCommit(const std::string&) override { return 0; }

private:
    sqlite3* db_ = nullptr;
};

}  // namespace

std::unique_ptr<TSqlSide> MakeSqliteSide(const std::string& folder) {
    return std::make_unique<TSqliteSide>(folder);
}

}  // namespace koralind::bench::sql
