/*
 * Runs the benchmark's SQL on our engine behind the TSqlSide interface. The constructor opens a
 * database on the given folder, and the queries and tables made later find it by its name in the
 * session, not by a pointer. Load creates the three tables and fills them through prepared inserts
 * in one transaction, and it has to come before statements that use them. Select turns an answer
 * into a checksum for comparison with the other engine, and RowsPerCommit gives the interval by
 * which the changing cases are sliced.
 */
#include <vector>

#include "engine/cursor/data_cursor.h"
#include "platform/db/field.h"
#include "sql/database.h"
#include "sql/engine/commit_interval.h"
#include "sql/query.h"
#include "sql/session.h"
#include "sql/session_list.h"
#include "sql/table.h"
#include "sql_sides.h"

namespace koralind::bench::sql {
namespace {

using namespace koralind::sql;
using namespace platform::db;

// Decides how Select hashes a column. The other engine must reach the same choice, since a 7
// hashed as a number mixes 70 and the number mark, but as text the character code of '7' and the
// text mark.
bool IsNumber(TFieldType type) {
    switch (type) {
        case ftSmallint:
        case ftInteger:
        case ftWord:
        case ftFloat:
        case ftCurrency:
        case ftBCD:
        case ftAutoInc:
            return true;
        default:
            return false;
    }
}

class TOurSide final : public TSqlSide {
public:
    explicit TOurSide(const std::string& folder) {
        static int count = 0;
        Session().SetPrivateDir(folder);
        database_ = new TOSTRELDatabase(&Session());
        // The counter gives each database in the process its own name, Bench1, Bench2 and so on,
        // because statements look their database up by name.
        database_->SetDatabaseName("Bench" + std::to_string(++count));
        database_->SetDirectory(folder);
        database_->Open();
    }
    // The side owns the database, which was made on the session, so sides are released before
    // FreeSessions.
    ~TOurSide() override { delete database_; }

    void Load(const std::vector<TCatalogueItem>& items) override {
        Exec(
            "CREATE TABLE items (id INTEGER, title CHAR(40), country CHAR(10), year INTEGER, "
            "value FLOAT, maker INTEGER, memo BLOB(0,1), PRIMARY KEY (id))");
        Exec("CREATE TABLE makers (id INTEGER, name CHAR(30), region INTEGER, PRIMARY KEY (id))");
        Exec("CREATE TABLE regions (id INTEGER, name CHAR(30), PRIMARY KEY (id))");
        database_->StartTransaction();
        {
            // The inner block destroys the prepared query before the commit.
            TOSTRELQuery insert(nullptr);
            insert.SetDatabaseName(database_->DatabaseName());
            insert.SetSQL(
                "INSERT INTO items VALUES (:id, :title, :country, :year, :value, "
                ":maker, :memo)");
            insert.Prepare();
            // A new SQL text brings a new parameter list: take it after each change.
            TOSTRELParams& params = insert.Params();
            for (const TCatalogueItem& row : items) {
                // Parameters are set by position, in the order their names stand in the SQL text.
                params.Entry(0).SetAsInteger(row.Id);
                params.Entry(1).SetAsString(row.Title);
                params.Entry(2).SetAsString(row.Country);
                params.Entry(3).SetAsInteger(row.Year);
                params.Entry(4).SetAsFloat(row.Value);
                params.Entry(5).SetAsInteger(row.Maker);
                params.Entry(6).SetAsMemo(row.Memo);
                insert.ExecSQL();
            }
            insert.SetSQL("INSERT INTO makers VALUES (:id, :name, :region)");
            insert.Prepare();
            for (std::int32_t id = 1; id <= kMakerCount; ++id) {
                insert.Params().Entry(0).SetAsInteger(id);
                insert.Params().Entry(1).SetAsString(MakerName(id));
                // Spreads the makers evenly over regions 1 to 20, 50 to each: maker 19 gets region
                // 20, maker 20 gets region 1.
                insert.Params().Entry(2).SetAsInteger(id % kRegionCount + 1);
                insert.ExecSQL();
            }
            insert.SetSQL("INSERT INTO regions VALUES (:id, :name)");
            insert.Prepare();
            for (std::int32_t id = 1; id <= kRegionCount; ++id) {
                insert.Params().Entry(0).SetAsInteger(id);
                insert.Params().Entry(1).SetAsString(RegionName(id));
                insert.ExecSQL();
            }
        }
        database_->Commit();
    }

    std::int64_t Exec(const std::string& sql) override {
        TOSTRELQuery query(nullptr);
        query.SetDatabaseName(database_->DatabaseName());
        query.SetSQL(sql);
        query.ExecSQL();
        return query.RowsAffected();
    }

    TChecksum Select(const std::string& sql) override {
        TOSTRELQuery query(nullptr);
        query.SetDatabaseName(database_->DatabaseName());
        query.SetSQL(sql);
        query.Open();
        // The field objects are collected once after Open; they give the values of whichever row
        // the cursor stands on.
        std::vector<TField*> fields;
        for (std::size_t i = 0; i < query.FieldCount(); ++i) fields.push_back(query.Fields()[i]);
        TChecksum sum;
        for (query.First(); !query.Eof(); query.Next()) {
            sum.BeginRow();
            for (TField* field : fields) {
                // Null is tested before the type, so that a null hashes differently from a zero or
                // an empty text.
                if (field->IsNull()) {
                    sum.Null();
                } else if (IsNumber(field->DataType())) {
                    sum.Number(field->AsFloat());
                } else {
                    sum.Text(field->AsString());
                }
            }
            sum.EndRow();
        }
        return sum;
    }

    // Opens the table to learn its record size, so the table must exist by the time of the call.
    std::int32_t RowsPerCommit(const std::string& name) override {
        TOSTRELTable table(nullptr);
        table.SetDatabaseName(database_->DatabaseName());
        table.SetTableName(name);
        table.Open();
        return DefaultCommitInterval(table.Handle()->GetRecordSize());
    }

private:
    TOSTRELDatabase* database_ = nullptr;
};

}  // namespace

std::unique_ptr<TSqlSide> MakeOurSide(const std::string& folder) {
    return std::make_unique<TOurSide>(folder);
}

}  // namespace koralind::bench::sql
