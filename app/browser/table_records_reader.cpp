/*
 * Reads a whole table by cutting its positions into consecutive ranges, each read through a
 * session and cursor of its own. The calling thread opens the first cursor, takes the record count
 * from it and reads the first range itself, while helper threads read the others into slots kept
 * apart by reader number. Once all have ended, the first failure by reader number is thrown again,
 * or the parts are strung together in position order.
 */
#include "app/browser/table_records_reader.h"

#include <QThread>
#include <algorithm>
#include <exception>
#include <stdexcept>
#include <thread>

#include "platform/db/field.h"
#include "sql/table.h"

namespace koralind::app {
namespace {

constexpr int kMostReaders = 3;

// A cursor of a reader session of its own on the plan's table, open.
class TPlanCursor {
public:
    explicit TPlanCursor(const TTableRecordsPlan& plan)
        : reader_("GridRecordReader", plan.Walk), table_(nullptr) {
        reader_.AttachWalk(table_, plan.Walk);
        table_.Open();
        for (const std::string& fieldName : plan.FieldNames) fields_.push_back(table_.FindField(fieldName));
        itemId_ = table_.FindField("ITEMID");
    }

    int Count() const { return table_.RecordCount(); }

    // The records of positions first .. last - 1, fewer when the table holds fewer.
    std::vector<TGridRecord> Read(int first, int last, const std::atomic<bool>& cancelled) {
        std::vector<TGridRecord> records;
        if (first >= last) return records;
        // Record numbers start at 1, so position 0 is record 1.
        table_.SetRecNo(first + 1);
        if (table_.IsEmpty() || table_.RecNo() != first + 1) return records;
        records.reserve(static_cast<std::size_t>(last - first));
        for (int position = first; position < last && !table_.Eof() && !cancelled; ++position) {
            records.push_back(CurrentGridRecord(fields_, itemId_));
            table_.Next();
        }
        return records;
    }

private:
    // Declared before table_, so it is built first and destroyed last: the cursor does not outlive
    // its session.
    TReaderSession reader_;
    sql::TOSTRELTable table_;
    std::vector<const platform::db::TField*> fields_;
    const platform::db::TField* itemId_ = nullptr;
};

}  // namespace

int GridRecordReaders() { return std::clamp(QThread::idealThreadCount() - 1, 1, kMostReaders); }

std::vector<TGridRecord> ReadTableRecords(const TTableRecordsPlan& plan, const std::atomic<bool>& cancelled) {
    TPlanCursor first(plan);
    const int count = first.Count();
    // With 40000 records, 16384 per reader and 3 readers allowed, 40000 / 16384 gives 2 readers,
    // which meet at position 20000; 10000 records give 0, raised to 1.
    const int readers = std::clamp(count / std::max(plan.RecordsPerReader, 1), 1, std::max(plan.Readers, 1));
    const auto boundary = [&](int reader) { return static_cast<int>(std::int64_t(count) * reader / readers); };
    std::vector<std::vector<TGridRecord>> parts(static_cast<std::size_t>(readers));
    std::vector<std::exception_ptr> failures(parts.size());
    std::vector<std::thread> others;
    for (int reader = 1; reader < readers; ++reader) {
        // An exception leaving a thread's function would end the program, so it is kept for the
        // calling thread to throw.
        others.emplace_back([&, reader] {
            try {
                TPlanCursor cursor(plan);
                parts[reader] = cursor.Read(boundary(reader), boundary(reader + 1), cancelled);
            } catch (...) {
                failures[reader] = std::current_exception();
            }
        });
    }
    // Caught here too: leaving before the joins would destroy threads still joinable, which ends
    // the program.
    try {
        parts[0] = first.Read(0, boundary(1), cancelled);
    } catch (...) {
        failures[0] = std::current_exception();
    }
    for (std::thread& other : others) other.join();
    for (const std::exception_ptr& failure : failures) {
        if (failure) std::rethrow_exception(failure);
    }
    std::vector<TGridRecord> records = std::move(parts[0]);
    for (std::size_t reader = 1; reader < parts.size(); ++reader) {
        // The parts so far must reach exactly the position where this one starts, or its records
        // would stand at wrong positions. Once cancelled, short parts are expected.
        if (static_cast<int>(records.size()) != boundary(static_cast<int>(reader)) && !cancelled) {
            throw std::runtime_error("the records changed while they were read");
        }
        records.insert(records.end(), std::make_move_iterator(parts[reader].begin()),
                       std::make_move_iterator(parts[reader].end()));
    }
    return records;
}

}  // namespace koralind::app
