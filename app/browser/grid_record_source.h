#pragma once

#include <QString>
#include <QVariant>
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace koralind::platform::db {
class TDataLink;
class TField;
}
namespace koralind::sql {
class TOSTRELTable;
}

namespace koralind::app {

// One record as the grid shows it: its ITEMID, and per grid column its display text and the
// value it sorts by (a number for numbers, dates and Booleans, else the text).
struct TGridRecord {
    std::int32_t ItemId = 0;
    std::vector<QString> Texts;
    std::vector<QVariant> SortKeys;
};

// The grid record of the dataset's current record: fields (null where a column's field is
// missing) give the texts and sort keys, itemId (may be null) the ITEMID.
TGridRecord CurrentGridRecord(const std::vector<const platform::db::TField*>& fields,
                              const platform::db::TField* itemId);

// What decides which records of a table show and in which order: its table, index, filter and
// filter options, as one text.
std::string RecordViewOf(const sql::TOSTRELTable& table);

// Every record of a source read on another thread than the window's, in the source's order;
// it may stop early once cancelled is set (its records are then dropped). Raises what fails.
using TGridRecordReading = std::function<std::vector<TGridRecord>(const std::atomic<bool>& cancelled)>;

// Where the grid's records come from: the records passing the followed dataset's filter, by
// position (0-based) in its order.
class IGridRecordSource {
public:
    virtual ~IGridRecordSource() = default;
    // The fields whose values the records carry, one per grid column.
    virtual void SetFields(const std::vector<std::string>& fieldNames) = 0;
    // The number of records, from the engine's count: no record is read.
    virtual int Count() = 0;
    // Up to count records from position first on.
    virtual std::vector<TGridRecord> Read(int first, int count) = 0;
    // The records changed (posted, inserted, deleted, filtered anew): the next Read sees them.
    virtual void Invalidate() = 0;
    // Lets go of what it holds open on the records (the table is closed, or is to be dropped,
    // restructured or backed up); the next Read opens it again.
    virtual void Release() {}
    // Reading every record (on the fields set) elsewhere, as Read(0, Count()) would; none where
    // the source can be read only on the window's thread.
    virtual TGridRecordReading ReadingElsewhere() { return {}; }
};

// The records of a table, counted on the table itself. Records that the table holds in the
// buffers of window (a data link on it asking for a page of records) are read from there; the
// others through a second cursor of the same table, filter and order, so that the grid's reading
// never moves the table's current record. Opening a collection thus shows the first page from
// the table's own buffers; the second cursor, which filters the table once more, opens at the
// first page read elsewhere and follows the table's filter from then on.
class TTableRecordSource : public IGridRecordSource {
public:
    explicit TTableRecordSource(sql::TOSTRELTable& table, platform::db::TDataLink* window = nullptr);
    ~TTableRecordSource() override;

    void SetFields(const std::vector<std::string>& fieldNames) override;
    int Count() override;
    std::vector<TGridRecord> Read(int first, int count) override;
    void Invalidate() override;
    void Release() override;
    // Through a session of the reading thread's own, on the table's current view.
    TGridRecordReading ReadingElsewhere() override;

private:
    void BringReaderInLine();
    // The records of positions first .. first + count - 1 (up to the last record) when the
    // window holds every one of them.
    bool ReadFromWindow(int first, int count, std::vector<TGridRecord>& records);
    std::vector<const platform::db::TField*> FieldsOf(const sql::TOSTRELTable& table) const;

    sql::TOSTRELTable& table_;
    platform::db::TDataLink* window_;
    std::unique_ptr<sql::TOSTRELTable> reader_;
    std::string readerView_;
    bool stale_ = false;
    std::vector<std::string> fieldNames_;
};

}  // namespace koralind::app
