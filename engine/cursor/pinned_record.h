#pragma once

#include <cstdint>
#include <string>

#include "engine/base/engine_error.h"
#include "engine/data/data_file.h"

namespace koralind::engine {

// A record of the data file's cache, pinned while held and released on every path.
class TPinnedRecord {
public:
    explicit TPinnedRecord(TDataFile& file) : file_(file) {}
    // The stored record of the number (Read).
    TPinnedRecord(TDataFile& file, std::int32_t number, const std::string& table,
                  bool readAhead = true)
        : file_(file) {
        Read(number, table, readAhead);
    }
    ~TPinnedRecord() { file_.ReleaseRecord(record_); }
    TPinnedRecord(const TPinnedRecord&) = delete;
    TPinnedRecord& operator=(const TPinnedRecord&) = delete;

    // Pins the stored record of the number in place of the one held. The caller holds the
    // table's locks, so a read that reports a change of the table means they were broken: 8708
    // naming the table.
    void Read(std::int32_t number, const std::string& table, bool readAhead) {
        Release();
        if (!file_.GetRecord(nullptr, number, record_, true, false, readAhead) ||
            record_ == nullptr)
            RaiseEngineError(errRecordChanged, table);
    }
    // Unpins the record now.
    void Release() {
        file_.ReleaseRecord(record_);
        record_ = nullptr;
    }

    // For the data file's own calls that pin a record.
    TRecord*& Slot() { return record_; }
    TRecord* get() const { return record_; }
    TRecord* operator->() const { return record_; }
    TRecord& operator*() const { return *record_; }
    const std::uint8_t* Buffer() const { return record_->Buffer(); }

private:
    TDataFile& file_;
    TRecord* record_ = nullptr;
};

}  // namespace koralind::engine
