#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "collection/controls/lists/list_data_sql.h"
#include "platform/db/dataset.h"
#include "sql/database.h"
#include "sql/query.h"

namespace koralind::collection {

class TDBControl;

// What the list controls share about their rows in the system tables: the record's key (its "cid"
// and "itemid" fields, 0 when empty), queries on the database named by Connection, the record's
// publish mark, and writing rows once the record they belong to has its item id.
class TListDataStore {
public:
    explicit TListDataStore(TDBControl& control) : control_(control) {}
    ~TListDataStore();
    TListDataStore(const TListDataStore&) = delete;
    TListDataStore& operator=(const TListDataStore&) = delete;

    sql::TOSTRELDatabase* Connection() const { return connection_; }
    void SetConnection(sql::TOSTRELDatabase* connection) { connection_ = connection; }

    // The current record's key with fieldName; false when the record has no item id.
    bool CurrentKey(const std::string& fieldName, TListDataKey& key) const;
    std::int32_t CurrentCID() const;
    // A query with the lines on Connection's database.
    std::unique_ptr<sql::TOSTRELQuery> Query(const std::vector<std::string>& lines) const;
    // The record's kvModifiedSincePublish becomes true (posted with the record).
    void MarkModifiedSincePublish() const;
    // Runs write with the record's key now when the record exists, or, for a record being
    // inserted, once its post has given it an item id (then reloaded runs); a cancelled insert
    // drops it.
    void WriteForRecord(const std::string& fieldName, std::function<void(const TListDataKey&)> write,
                        std::function<void()> reloaded);

private:
    // A write waiting for an insert's post. The dataset's AfterPost and AfterCancel are wrapped
    // once (the handlers they held still run first) and ask it whether anything waits; the store
    // withdraws it when it goes.
    struct TPendingWrite {
        bool Waiting = false;
        std::function<void()> Write;
    };

    void WrapDataSetEvents(platform::db::TDataSet& dataSet);

    TDBControl& control_;
    sql::TOSTRELDatabase* connection_ = nullptr;
    std::shared_ptr<TPendingWrite> pending_ = std::make_shared<TPendingWrite>();
    platform::db::TDataSet* wrapped_ = nullptr;
};

}  // namespace koralind::collection
