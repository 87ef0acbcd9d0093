// The filters a collection's window sets on its item table, which has no index but ITEMID:
// opening filters the collection's CID, an explorer selection adds a country and a condition,
// a search matches the title's text, and its result becomes the list of the ids it found. Each
// filter is resolved by a bare cursor and counted, beside SQLite's count over the same rows with
// no index on those columns (a full scan). The ids a search found are also set on two cursors at
// once, as the window sets them, beside SQLite preparing the statement twice.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "bench/support/process_status.h"
#include "bench/support/scratch_folder.h"
#include "bench/support/sqlite_statement.h"
#include "bench/support/stamp_rows.h"
#include "engine/cursor/data_cursor.h"
#include "engine/format/field_types.h"
#include "engine/table/data_directory.h"
#include "engine/table/data_session.h"
#include "engine/table/data_table.h"
#include "engine/table/engine_globals.h"
#include "engine/table/table_definition_check.h"
#include "stamp_sides.h"

namespace koralind::bench {
namespace {

constexpr const char* kStampsTable = "Stamps";
constexpr std::int32_t kCollectionId = 1;
constexpr int kStampRowsPerCommit = 10'000;

// The stamps template's item table, in its order: the filtered columns sit among the others,
// so that a record is as long as a collection's.
struct TStampColumn {
    const char* Name;
    std::uint8_t Type;
    std::uint8_t SubType;
    std::uint8_t Size;
    const char* SqliteType;
};

constexpr TStampColumn kStampColumns[] = {
    {"ITEMID", engine::fldInteger, engine::fldstNone, 0, "INTEGER PRIMARY KEY"},
    {"PARENTID", engine::fldInteger, engine::fldstNone, 0, "INTEGER"},
    {"CID", engine::fldInteger, engine::fldstNone, 0, "INTEGER"},
    {"kvFavorites", engine::fldInteger, engine::fldstNone, 0, "INTEGER"},
    {"kvModifiedSincePublish", engine::fldInteger, engine::fldstNone, 0, "INTEGER"},
    {"CachePreviewField", engine::fldString, engine::fldstNone, 40, "VARCHAR(40)"},
    {"CachePreviewSize", engine::fldString, engine::fldstNone, 10, "VARCHAR(10)"},
    {"CachedPreview", engine::fldBlob, engine::fldstGraphic, 0, "BLOB"},
    {"Temprecord", engine::fldInteger, engine::fldstNone, 0, "INTEGER"},
    {"Title", engine::fldString, engine::fldstNone, 80, "VARCHAR(80)"},
    {"Country", engine::fldString, engine::fldstNone, 40, "VARCHAR(40)"},
    {"Year", engine::fldInteger, engine::fldstNone, 0, "INTEGER"},
    {"FaceValue", engine::fldFloat, engine::fldstNone, 0, "NUMERIC"},
    {"CatalogueValue", engine::fldFloat, engine::fldstNone, 0, "NUMERIC"},
    {"Acquired", engine::fldTimestamp, engine::fldstNone, 0, "TIMESTAMP"},
    {"Mounted", engine::fldInteger, engine::fldstNone, 0, "INTEGER"},
    {"Condition", engine::fldString, engine::fldstNone, 20, "VARCHAR(20)"},
    {"Cancellation", engine::fldString, engine::fldstNone, 80, "VARCHAR(80)"},
    {"Picture", engine::fldBlob, engine::fldstGraphic, 0, "BLOB"},
    {"Notes", engine::fldBlob, engine::fldstMemo, 0, "TEXT"},
    {"CatalogueLink", engine::fldString, engine::fldstNone, 250, "VARCHAR(250)"},
    {"Certificate", engine::fldString, engine::fldstNone, 250, "VARCHAR(250)"},
};
constexpr std::uint16_t kItemIdField = 1;
constexpr std::uint16_t kParentIdField = 2;
constexpr std::uint16_t kCidField = 3;
constexpr std::uint16_t kTitleField = 10;
constexpr std::uint16_t kCountryField = 11;
constexpr std::uint16_t kYearField = 12;
constexpr std::uint16_t kConditionField = 17;

template <class Work>
double Seconds(const Work& work) {
    const auto start = std::chrono::steady_clock::now();
    work();
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// What setting one condition as a filter of two cursors, or preparing it twice, cost, and the
// number of rows each of the two then found.
struct TTwoFilters {
    double Seconds = 0;
    std::int64_t FirstCount = 0;
    std::int64_t SecondCount = 0;
};

// The stamps table through a bare cursor of a directory of its own.
class TEngineStamps {
public:
    explicit TEngineStamps(const std::string& folder) {
        engine::InitializeEngine();
        directory_ = engine::GetEngineSession()->OpenDirectory("stamps", folder);
        Create();
        cursor_ = std::make_unique<engine::TDataCursor>(*directory_);
        cursor_->SetTableName(kStampsTable);
        cursor_->Open();
        Fill();
    }
    ~TEngineStamps() {
        cursor_.reset();
        engine::GetEngineSession()->CloseDirectory(directory_);
    }
    TEngineStamps(const TEngineStamps&) = delete;
    TEngineStamps& operator=(const TEngineStamps&) = delete;

    // The table keeps the set of a text filter, and its prepared tree, for the next cursor that
    // sets the same one: forgotten first, so that each count is the window's first, a parse and
    // a scan.
    std::int64_t Count(const std::string& condition) {
        cursor_->Table()->FilterResults().Forget();
        cursor_->Table()->PreparedFilters().Forget();
        engine::TFilter* filter = cursor_->AddFilter({.Text = condition});
        cursor_->ActivateFilter(filter);
        const std::int64_t count = cursor_->GetRecordCount();
        cursor_->DropFilter(filter);
        return count;
    }

    // A search sets its condition on the window's table and on the table of what it found, two
    // cursors of one table: only the setting is timed, each cursor counts afterwards. The table's
    // prepared texts are forgotten first, so that each setting is the window's first.
    TTwoFilters SetOnTwoCursors(const std::string& condition) {
        cursor_->Table()->FilterResults().Forget();
        cursor_->Table()->PreparedFilters().Forget();
        std::unique_ptr<engine::TDataCursor> cursors[2];
        for (auto& cursor : cursors) {
            cursor = std::make_unique<engine::TDataCursor>(*directory_);
            cursor->SetTableName(kStampsTable);
            cursor->Open();
        }
        engine::TFilter* filters[2] = {};
        TTwoFilters result;
        result.Seconds = Seconds([&] {
            for (int i = 0; i < 2; ++i)
                filters[i] = cursors[i]->AddFilter({.Text = condition, .CaseInsensitive = true});
        });
        for (int i = 0; i < 2; ++i) cursors[i]->ActivateFilter(filters[i]);
        result.FirstCount = cursors[0]->GetRecordCount();
        result.SecondCount = cursors[1]->GetRecordCount();
        return result;
    }

private:
    void Create() {
        engine::TTableDefinitionRequest definition;
        std::uint16_t number = 0;
        for (const TStampColumn& column : kStampColumns) {
            engine::TFieldDescriptor field;
            field.FieldNumber = ++number;
            field.FieldName = column.Name;
            field.FieldType = column.Type;
            field.SubType = column.SubType;
            field.Size = column.Size;
            definition.Fields.push_back(field);
        }
        engine::TIndexDefinition primary;
        primary.FieldNumbers = {kItemIdField};
        primary.Unique = true;
        definition.Indexes = {primary};
        definition.Overwrite = true;
        engine::TDataCursor creator(*directory_);
        creator.SetTableName(kStampsTable);
        creator.SetExclusive(true);
        creator.CreateTable(definition);
    }

    void SetInt(std::vector<std::uint8_t>& record, std::uint16_t field, std::int32_t value) {
        std::uint8_t bytes[4];
        std::memcpy(bytes, &value, sizeof bytes);
        cursor_->SetField(field, record.data(), false, bytes);
    }
    void SetText(std::vector<std::uint8_t>& record, std::uint16_t field, const std::string& text) {
        std::string value = text;
        value.push_back('\0');
        cursor_->SetField(field, record.data(), false,
                          reinterpret_cast<const std::uint8_t*>(value.data()));
    }

    void Fill() {
        std::vector<std::uint8_t> record(cursor_->GetRecordSize());
        const int count = StampCount();
        for (int first = 0; first < count; first += kStampRowsPerCommit) {
            directory_->StartTransaction();
            for (int i = first; i < count && i < first + kStampRowsPerCommit; ++i) {
                const TStampRow row = StampRow(i);
                cursor_->ClearRecord(record.data());
                SetInt(record, kItemIdField, row.ItemId);
                SetInt(record, kParentIdField, row.ItemId);
                SetInt(record, kCidField, kCollectionId);
                SetText(record, kTitleField, row.Title);
                SetText(record, kCountryField, row.Country);
                SetInt(record, kYearField, row.Year);
                SetText(record, kConditionField, row.Condition);
                cursor_->InsertRecord(record.data(), false);
            }
            directory_->Commit(true);
        }
    }

    engine::TDataDirectory* directory_ = nullptr;
    std::unique_ptr<engine::TDataCursor> cursor_;
};

// The same rows in SQLite, with no index but the primary key.
class TSqliteStamps {
public:
    explicit TSqliteStamps(const std::string& folder) {
        if (sqlite3_open((folder + "/stamps.sqlite").c_str(), &db_) != SQLITE_OK)
            FailSqlite(db_, "open");
        std::string create = std::string("CREATE TABLE ") + kStampsTable + "(";
        for (const TStampColumn& column : kStampColumns) {
            if (&column != kStampColumns) create += ", ";
            create += std::string(column.Name) + " " + column.SqliteType;
        }
        Execute(create + ")");
        Execute("BEGIN");
        {
            TSqliteStatement insert(db_, std::string("INSERT INTO ") + kStampsTable +
                                             "(ITEMID, PARENTID, CID, Title, Country, Condition, "
                                             "Year) VALUES(?, ?, ?, ?, ?, ?, ?)");
            const int count = StampCount();
            for (int i = 0; i < count; ++i) {
                const TStampRow row = StampRow(i);
                insert.Bind(1, std::int64_t{row.ItemId}).Bind(2, std::int64_t{row.ItemId});
                insert.Bind(3, std::int64_t{kCollectionId}).Bind(4, std::string_view(row.Title));
                insert.Bind(5, std::string_view(row.Country));
                insert.Bind(6, std::string_view(row.Condition)).Bind(7, std::int64_t{row.Year});
                insert.Step();
                insert.Reset();
            }
        }
        Execute("COMMIT");
    }
    ~TSqliteStamps() { sqlite3_close(db_); }
    TSqliteStamps(const TSqliteStamps&) = delete;
    TSqliteStamps& operator=(const TSqliteStamps&) = delete;

    std::int64_t Count(const std::string& condition) {
        TSqliteStatement count(db_, std::string("SELECT count(*) FROM ") + kStampsTable +
                                        " WHERE " + condition);
        return count.Step() ? count.Int(0) : -1;
    }

    // The statement prepared twice, as two cursors set one filter; each counts afterwards.
    TTwoFilters PrepareTwice(const std::string& condition) {
        const std::string sql =
            std::string("SELECT count(*) FROM ") + kStampsTable + " WHERE " + condition;
        std::unique_ptr<TSqliteStatement> statements[2];
        TTwoFilters result;
        result.Seconds = Seconds([&] {
            for (auto& statement : statements)
                statement = std::make_unique<TSqliteStatement>(db_, sql);
        });
        result.FirstCount = statements[0]->Step() ? statements[0]->Int(0) : -1;
        result.SecondCount = statements[1]->Step() ? statements[1]->Int(0) : -1;
        return result;
    }

private:
    void Execute(const std::string& sql) {
        if (sqlite3_exec(db_, sql.c_str(), nullptr, nullptr, nullptr) != SQLITE_OK)
            FailSqlite(db_, sql);
    }
    sqlite3* db_ = nullptr;
};

struct TStampSides {
    TScratchFolder Folder;
    TEngineStamps Ours{Folder.Sub("ours")};
    TSqliteStamps Sqlite{Folder.Sub("sqlite")};
};

std::unique_ptr<TStampSides>& SharedStampSides() {
    static std::unique_ptr<TStampSides> sides;
    return sides;
}

TStampSides& Sides() {
    std::unique_ptr<TStampSides>& sides = SharedStampSides();
    if (!sides) sides = std::make_unique<TStampSides>();
    return *sides;
}

// Each side counts once untimed, so that both caches are warm; the counts must agree.
void CompareCounts(benchmark::State& state, const std::string& ours, const std::string& sqlite) {
    TStampSides& sides = Sides();
    sides.Ours.Count(ours);
    sides.Sqlite.Count(sqlite);
    double oursTotal = 0;
    double sqliteTotal = 0;
    for (auto _ : state) {
        std::int64_t oursCount = 0;
        std::int64_t sqliteCount = 0;
        const double oursSeconds = Seconds([&] { oursCount = sides.Ours.Count(ours); });
        const double sqliteSeconds = Seconds([&] { sqliteCount = sides.Sqlite.Count(sqlite); });
        if (oursCount != sqliteCount) {
            state.SkipWithError(("counts differ: ours " + std::to_string(oursCount) + ", sqlite " +
                                 std::to_string(sqliteCount))
                                    .c_str());
            return;
        }
        oursTotal += oursSeconds;
        sqliteTotal += sqliteSeconds;
        state.SetIterationTime(oursSeconds + sqliteSeconds);
        state.counters["rows"] = static_cast<double>(oursCount);
    }
    const double iterations = static_cast<double>(state.iterations());
    state.counters["ours_ms"] = oursTotal * 1000 / iterations;
    state.counters["sqlite_ms"] = sqliteTotal * 1000 / iterations;
    state.counters["ratio"] = sqliteTotal > 0 ? oursTotal / sqliteTotal : 0;
}

void BM_StampsFilterCollection(benchmark::State& state) {
    const std::string condition = "CID = " + std::to_string(kCollectionId);
    CompareCounts(state, condition, condition);
}
BENCHMARK(BM_StampsFilterCollection)->UseManualTime()->Iterations(5)->Unit(benchmark::kMillisecond);

void BM_StampsFilterExplorerGroup(benchmark::State& state) {
    const std::string condition = "CID = " + std::to_string(kCollectionId) +
                                  " AND (Country = 'Country 5') AND (Condition = 'Mint')";
    CompareCounts(state, condition, condition);
}
BENCHMARK(BM_StampsFilterExplorerGroup)
    ->UseManualTime()
    ->Iterations(5)
    ->Unit(benchmark::kMillisecond);

void BM_StampsFilterTitleSearch(benchmark::State& state) {
    const std::string condition = "LOWER(Title) LIKE '%penny 5%'";
    CompareCounts(state, condition, condition);
}
BENCHMARK(BM_StampsFilterTitleSearch)
    ->UseManualTime()
    ->Iterations(5)
    ->Unit(benchmark::kMillisecond);

// What the window sets after a search: "column in (" + every id found + ")", the ids in the order
// the search met them (the table's), all of them but one in a hundred.
std::string FoundIdsCondition(const char* column) {
    std::string condition = std::string(column) + " in (";
    bool first = true;
    for (int i = 0; i < StampCount(); ++i) {
        if (i % 100 == 50) continue;
        if (!first) condition += ",";
        condition += std::to_string(StampRow(i).ItemId);
        first = false;
    }
    return condition + ")";
}

// Also the resident memory the process gained over the case: what setting the filter keeps.
void BM_StampsFilterFoundIds(benchmark::State& state) {
    static const std::string condition = FoundIdsCondition("ITEMID");
    Sides();
    const std::int64_t before = ProcessStatusKiB("VmRSS:");
    CompareCounts(state, condition, condition);
    const std::int64_t after = ProcessStatusKiB("VmRSS:");
    state.counters["rss_growth_mb"] = static_cast<double>(after - before) / 1024;
}
BENCHMARK(BM_StampsFilterFoundIds)->UseManualTime()->Iterations(5)->Unit(benchmark::kMillisecond);

// The found ids set on two cursors of the table, the window's table and its table of found items:
// what the window waits for before the first search shows, beside SQLite preparing the same
// statement twice. The four counts must agree.
void BM_StampsFilterFoundIdsTwoCursors(benchmark::State& state) {
    static const std::string condition = FoundIdsCondition("ITEMID");
    TStampSides& sides = Sides();
    sides.Ours.SetOnTwoCursors(condition);
    sides.Sqlite.PrepareTwice(condition);
    double oursTotal = 0;
    double sqliteTotal = 0;
    for (auto _ : state) {
        const TTwoFilters ours = sides.Ours.SetOnTwoCursors(condition);
        const TTwoFilters sqlite = sides.Sqlite.PrepareTwice(condition);
        if (ours.FirstCount != sqlite.FirstCount || ours.SecondCount != sqlite.FirstCount ||
            sqlite.SecondCount != sqlite.FirstCount) {
            state.SkipWithError(("counts differ: ours " + std::to_string(ours.FirstCount) +
                                 " and " + std::to_string(ours.SecondCount) + ", sqlite " +
                                 std::to_string(sqlite.FirstCount))
                                    .c_str());
            return;
        }
        oursTotal += ours.Seconds;
        sqliteTotal += sqlite.Seconds;
        state.SetIterationTime(ours.Seconds + sqlite.Seconds);
        state.counters["rows"] = static_cast<double>(ours.FirstCount);
    }
    const double iterations = static_cast<double>(state.iterations());
    state.counters["ours_ms"] = oursTotal * 1000 / iterations;
    state.counters["sqlite_ms"] = sqliteTotal * 1000 / iterations;
    state.counters["ratio"] = sqliteTotal > 0 ? oursTotal / sqliteTotal : 0;
}
BENCHMARK(BM_StampsFilterFoundIdsTwoCursors)
    ->UseManualTime()
    ->Iterations(5)
    ->Unit(benchmark::kMillisecond);

// The same list on PARENTID, which holds the item's own id and has no index: every record is
// tested against the list.
void BM_StampsFilterFoundIdsUnindexed(benchmark::State& state) {
    static const std::string condition = FoundIdsCondition("PARENTID");
    CompareCounts(state, condition, condition);
}
BENCHMARK(BM_StampsFilterFoundIdsUnindexed)
    ->UseManualTime()
    ->Iterations(5)
    ->Unit(benchmark::kMillisecond);

}  // namespace

void ReleaseStampSides() {
    SharedStampSides().reset();
}

}  // namespace koralind::bench
