#pragma once

#include <QSize>
#include <atomic>
#include <cstdint>
#include <deque>
#include <exception>
#include <functional>
#include <string>
#include <thread>

#include "app/thumbnails/thumbnail_record.h"
#include "platform/db/db_types.h"
#include "platform/mutex.h"
#include "platform/thread_annotations.h"

namespace koralind::app {

// What the reader needs of the window's item table, taken on the window's thread.
struct TThumbnailReadPlan {
    std::string Directory;  // the database folder of the item table
    std::string TableName;
    std::string IndexName;
    std::string IndexFieldNames;
    std::string Filter;
    bool Filtered = false;
    platform::db::TFilterOptions FilterOptions;
    std::string CaptionField;  // empty for none
    std::string PictureField;  // empty for none
    std::string SizeText;      // the size a cached thumbnail must have been made at
    QSize Box;
    // Thumbnails the image list still takes; records with a picture beyond them get none.
    std::uint64_t ImageRoom = 0;
    // Rendered thumbnails are stored in the records' cache columns.
    bool CacheWritable = false;
};

// Reads the records of a thumbnail build off the window's thread, in the order and on the
// filter of the window's cursor: a thread of its own holds a session of its own with two
// cursors on the item table (one walks it, one stores the rendered thumbnails a run of records
// at a time, each run one transaction), and a pool of threads decodes the pictures, so that the
// decoders never wait for the window and the window never waits for the table.
//
// The records come out in runs, in order; `delivered` is called on the reader's thread after
// each run, and once more when the reader has ended, to wake whoever takes them.
class TThumbnailReader {
public:
    TThumbnailReader(TThumbnailReadPlan plan, std::function<void()> delivered);
    // Stops, waiting for the reader's thread.
    ~TThumbnailReader();
    TThumbnailReader(const TThumbnailReader&) = delete;
    TThumbnailReader& operator=(const TThumbnailReader&) = delete;

    // Moves the records delivered so far onto the end of records. False once every record has
    // been taken and the reader has ended. A failure of the reader is raised here, once.
    bool Take(std::deque<TThumbnailRecord>& records);
    // Reads no further record; the pictures already read are decoded and their thumbnails
    // stored, so that no finished work is lost. Returns when the reader's thread has ended.
    void Stop();

private:
    class TSession;

    void Read();
    void Deliver(std::deque<TThumbnailRecord>& records);

    const TThumbnailReadPlan plan_;
    const std::function<void()> delivered_;
    std::atomic<bool> stopping_{false};
    platform::Mutex lock_;
    std::deque<TThumbnailRecord> handedOver_ GUARDED_BY(lock_);
    bool ended_ GUARDED_BY(lock_) = false;
    std::exception_ptr failure_ GUARDED_BY(lock_);
    std::thread thread_;
};

}  // namespace koralind::app
