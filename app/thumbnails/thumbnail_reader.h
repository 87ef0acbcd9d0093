#pragma once

#include <QSize>
#include <QThreadPool>
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <exception>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "app/common/reader_session.h"
#include "app/thumbnails/thumbnail_record.h"
#include "platform/db/db_types.h"
#include "platform/mutex.h"
#include "platform/thread_annotations.h"

namespace koralind::app {

// What the reader needs of the window's item table, taken on the window's thread.
struct TThumbnailReadPlan {
    TTableWalk Walk;  // the item table's records in the window's order and filter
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
// filter of the window's cursor. The records go in runs; a few reader threads, each with a
// session and a cursor of its own on the item table, read the pictures of every n-th run (a
// picture's BLOB takes longer to read than to decode a tenth of), and a pool of threads decodes
// them, so that the decoders never wait for the window and the window never waits for the table.
// The first reader also stores the rendered thumbnails through a second cursor of its session,
// a thousand to a transaction, and hands the runs over in order.
//
// `delivered` is called on a reader's thread after each run handed over, and once more when the
// readers have ended, to wake whoever takes the records.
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
    class TDecodingRun;
    static constexpr int kMostReaders = 3;

    // One for every three cores, so that the decoders are fed; two at least, so that every
    // machine runs the same hand-over.
    static int ReaderCount();
    void Read(int reader);
    bool FinishNext(TSession& session);
    void Deliver(std::deque<TThumbnailRecord>& records);

    const TThumbnailReadPlan plan_;
    const std::function<void()> delivered_;
    const int readerCount_;
    std::atomic<bool> stopping_{false};
    QThreadPool workers_;

    // The runs read and not yet handed over, by their number; guarded by runsLock_.
    std::mutex runsLock_;
    std::condition_variable runsChanged_;
    std::map<int, std::unique_ptr<TDecodingRun>> decoding_;
    int nextToFinish_ = 0;
    std::vector<bool> readerEnded_;

    platform::Mutex lock_;
    std::deque<TThumbnailRecord> handedOver_ GUARDED_BY(lock_);
    int running_ GUARDED_BY(lock_);
    bool ended_ GUARDED_BY(lock_) = false;
    std::exception_ptr failure_ GUARDED_BY(lock_);
    std::vector<std::thread> threads_;
};

}  // namespace koralind::app
