#include "app/thumbnails/thumbnail_reader.h"

#include <QSemaphore>
#include <QThread>
#include <QThreadPool>
#include <algorithm>
#include <atomic>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "app/thumbnails/cache_write_batch.h"
#include "app/thumbnails/thumbnail_pictures.h"
#include "collection/controls/picture/jpeg_codec.h"
#include "platform/db/field.h"
#include "platform/stream.h"
#include "sql/table.h"

namespace koralind::app {
namespace {

// Records read before their pictures are decoded together: enough to keep every core busy, few
// enough that their pictures' bytes stay small. While the newest runs decode, the oldest is
// stored and handed over.
constexpr int kRunLength = 64;
constexpr int kRunsDecoding = 2;
// How far the other readers may run ahead of the runs handed over.
constexpr int kRunsAhead = 6;
// Stored thumbnails committed together: each commit syncs the table's files, which would cost
// more than the reading if it came after every run. What a kill loses of them is only rendered
// again by the next build.
constexpr std::size_t kStoresPerCommit = 1024;

// A BLOB field's value read straight into the bytes the decoder takes.
QByteArray BlobBytes(sql::TOSTRELTable& table, platform::db::TField& field) {
    const std::unique_ptr<platform::TStream> blob =
        table.CreateBlobStream(field, platform::db::bmRead);
    QByteArray bytes(static_cast<qsizetype>(blob->Size()), Qt::Uninitialized);
    bytes.truncate(static_cast<qsizetype>(blob->Read(bytes.data(), std::size_t(bytes.size()))));
    return bytes;
}

std::string FieldText(const platform::db::TField* field) {
    return field != nullptr ? field->AsString() : std::string();
}

platform::db::TField* OptionalField(sql::TOSTRELTable& table, const std::string& name) {
    return name.empty() ? nullptr : table.FindField(name);
}

// One record on its way: read on the reader's thread, decoded on a worker, stored on the
// reader's thread again.
struct TRecordJob {
    TThumbnailRecord Record;
    platform::db::TBookmark Bookmark;
    QByteArray Source;  // the cached thumbnail or the picture
    QByteArray Cache;   // the thumbnail to store, when rendered
};

}  // namespace

// A run's pictures decoded on the worker threads; Wait returns when every one is done.
class TThumbnailReader::TDecodingRun {
public:
    TDecodingRun(std::vector<TRecordJob> jobs, QThreadPool& workers, QSize box)
        : jobs_(std::move(jobs)) {
        for (TRecordJob& job : jobs_) {
            if (!job.Record.HasPicture) continue;
            ++started_;
            workers.start([&job, box, this] {
                Decode(job, box);
                done_.release();
            });
        }
    }
    ~TDecodingRun() { Wait(); }
    TDecodingRun(const TDecodingRun&) = delete;
    TDecodingRun& operator=(const TDecodingRun&) = delete;

    std::vector<TRecordJob>& Jobs() {
        Wait();
        return jobs_;
    }

private:
    static void Decode(TRecordJob& job, QSize box) noexcept {
        try {
            job.Record.Thumbnail = RenderThumbnail(job.Source, box);
            if (!job.Record.FromCache && !job.Record.Thumbnail.isNull()) {
                job.Cache = collection::EncodeJpeg(job.Record.Thumbnail);
            }
        } catch (...) {
            job.Record.Thumbnail = QImage();  // out of memory: shown as no picture
            job.Cache.clear();
        }
        job.Source.clear();
    }
    void Wait() {
        done_.acquire(started_);
        started_ = 0;
    }

    std::vector<TRecordJob> jobs_;
    QSemaphore done_;
    int started_ = 0;
};

// The reader's own session, database and cursors, made, used and freed on the reader's thread:
// an engine session belongs to the thread that uses it, and the window's cursors stay on the
// window's.
class TThumbnailReader::TSession {
public:
    TSession(const TThumbnailReadPlan& plan, bool stores)
        : plan_(plan), reader_("ThumbnailReader", plan.Walk), walk_(nullptr), store_(nullptr) {
        reader_.AttachWalk(walk_, plan.Walk);
        reader_.Attach(store_, plan.Walk.TableName);
        walk_.Open();
        if (stores) store_.Open();
        itemId_ = walk_.FindField("ITEMID");
        caption_ = OptionalField(walk_, plan.CaptionField);
        picture_ = OptionalField(walk_, plan.PictureField);
        cache_ = walk_.FindField("CachedPreview");
        cacheSize_ = walk_.FindField("CachePreviewSize");
        if (stores) {
            storedPicture_ = OptionalField(store_, plan.PictureField);
            storedCache_ = store_.FindField("CachedPreview");
            storedCacheSize_ = store_.FindField("CachePreviewSize");
            cacheWritable_ = plan.CacheWritable && storedCache_ != nullptr &&
                             storedCacheSize_ != nullptr && store_.CanModify();
        }
        walk_.First();
    }
    ~TSession() {
        store_.Close();
        walk_.Close();
        reader_.Close();
    }
    TSession(const TSession&) = delete;
    TSession& operator=(const TSession&) = delete;

    bool AtEnd() const { return walk_.Eof(); }

    // The next records up to a run's length; from the first record beyond the image list's room
    // on, no record gets a thumbnail. A run another reader reads is only passed over, counting
    // the room its pictures take.
    std::vector<TRecordJob> ReadRun(const std::atomic<bool>& stopping, bool passOver) {
        std::vector<TRecordJob> run;
        for (int i = 0; i < kRunLength && !walk_.Eof() && !stopping; ++i) {
            if (passOver) {
                if (picture_ != nullptr && !picture_->IsNull() && given_ < plan_.ImageRoom) ++given_;
            } else {
                run.push_back(ReadRecord());
            }
            walk_.Next();
        }
        return run;
    }

    // Rendered thumbnails go into their records' cache, many runs' at once; a cached one that
    // no longer decodes is rendered again from the picture.
    void Store(std::vector<TRecordJob>& run) {
        for (TRecordJob& job : run) {
            TThumbnailRecord& record = job.Record;
            if (!record.HasPicture) continue;
            if (record.FromCache && record.Thumbnail.isNull() && storedPicture_ != nullptr) {
                store_.GotoBookmark(job.Bookmark);
                record.FromCache = false;
                record.Thumbnail = RenderThumbnail(BlobBytes(store_, *storedPicture_), plan_.Box);
                if (!record.Thumbnail.isNull()) job.Cache = collection::EncodeJpeg(record.Thumbnail);
            }
            if (job.Cache.isEmpty() || !cacheWritable_) continue;
            pending_.push_back({job.Bookmark, std::exchange(job.Cache, {})});
            if (pending_.size() >= kStoresPerCommit) Commit();
        }
    }

    // The thumbnails waiting are written in one transaction, which keeps the other readers
    // out of the table only while it writes: held open from store to store, it kept them out
    // while the pictures decoded too. Those not written when the session ends are rendered
    // again by the next build.
    void Commit() {
        if (pending_.empty()) return;
        TCacheWriteBatch batch(store_);
        for (const TPendingStore& pending : pending_) {
            store_.GotoBookmark(pending.Bookmark);
            store_.Edit();
            storedCache_->SetAsString(pending.Cache.toStdString());
            storedCacheSize_->SetAsString(plan_.SizeText);
            store_.Post();
        }
        batch.Commit();
        pending_.clear();
    }

private:
    TRecordJob ReadRecord() {
        TRecordJob job;
        TThumbnailRecord& record = job.Record;
        record.ItemId = itemId_ != nullptr ? itemId_->AsInteger() : 0;
        record.Caption = QString::fromStdString(FieldText(caption_));
        if (picture_ == nullptr || picture_->IsNull()) return job;
        if (given_ >= plan_.ImageRoom) {
            record.Refused = true;
            return job;
        }
        ++given_;
        record.HasPicture = true;
        record.FromCache = cache_ != nullptr && FieldText(cacheSize_) == plan_.SizeText;
        job.Source = BlobBytes(walk_, record.FromCache ? *cache_ : *picture_);
        job.Bookmark = walk_.GetBookmark();
        return job;
    }

    const TThumbnailReadPlan& plan_;
    TReaderSession reader_;
    sql::TOSTRELTable walk_;
    sql::TOSTRELTable store_;
    platform::db::TField* itemId_ = nullptr;
    platform::db::TField* caption_ = nullptr;
    platform::db::TField* picture_ = nullptr;
    platform::db::TField* cache_ = nullptr;
    platform::db::TField* cacheSize_ = nullptr;
    platform::db::TField* storedPicture_ = nullptr;
    platform::db::TField* storedCache_ = nullptr;
    platform::db::TField* storedCacheSize_ = nullptr;
    bool cacheWritable_ = false;
    std::uint64_t given_ = 0;  // records given a thumbnail's room
    struct TPendingStore {
        platform::db::TBookmark Bookmark;
        QByteArray Cache;
    };
    std::vector<TPendingStore> pending_;
};

TThumbnailReader::TThumbnailReader(TThumbnailReadPlan plan, std::function<void()> delivered)
    : plan_(std::move(plan)),
      delivered_(std::move(delivered)),
      readerCount_(ReaderCount()),
      readerEnded_(static_cast<std::size_t>(readerCount_), false),
      running_(readerCount_) {
    for (int reader = 0; reader < readerCount_; ++reader) {
        threads_.emplace_back([this, reader] { Read(reader); });
    }
}

TThumbnailReader::~TThumbnailReader() {
    Stop();
}

int TThumbnailReader::ReaderCount() {
    return std::clamp((QThread::idealThreadCount() + 2) / 3, 2, kMostReaders);
}

void TThumbnailReader::Stop() {
    stopping_ = true;
    runsChanged_.notify_all();
    for (std::thread& thread : threads_) {
        if (thread.joinable()) thread.join();
    }
    decoding_.clear();
}

bool TThumbnailReader::Take(std::deque<TThumbnailRecord>& records) {
    platform::MutexLock guard(lock_);
    if (failure_) std::rethrow_exception(std::exchange(failure_, nullptr));
    const bool more = !handedOver_.empty() || !ended_;
    for (TThumbnailRecord& record : handedOver_) records.push_back(std::move(record));
    handedOver_.clear();
    return more;
}

void TThumbnailReader::Deliver(std::deque<TThumbnailRecord>& records) {
    {
        platform::MutexLock guard(lock_);
        for (TThumbnailRecord& record : records) handedOver_.push_back(std::move(record));
    }
    records.clear();
    delivered_();
}

// Reader r reads the BLOBs of runs r, r + n, r + 2n, ... and passes over the others. Reader 0
// also stores and hands over every run, in order, and keeps the others at most kRunsAhead runs
// ahead of it.
void TThumbnailReader::Read(int reader) {
    std::exception_ptr failure;
    try {
        TSession session(plan_, reader == 0);
        for (int run = 0; !session.AtEnd() && !stopping_; ++run) {
            const bool mine = run % readerCount_ == reader;
            std::vector<TRecordJob> jobs = session.ReadRun(stopping_, !mine);
            if (!mine) continue;
            auto decoding = std::make_unique<TDecodingRun>(std::move(jobs), workers_, plan_.Box);
            {
                std::unique_lock<std::mutex> guard(runsLock_);
                if (reader != 0) {
                    runsChanged_.wait(guard, [&] {
                        return stopping_ || run - nextToFinish_ < kRunsAhead;
                    });
                }
                decoding_[run] = std::move(decoding);
            }
            runsChanged_.notify_all();
            if (reader == 0) {
                while (run - nextToFinish_ >= kRunsDecoding && FinishNext(session)) {
                }
            }
        }
        if (reader == 0) {
            while (FinishNext(session)) {
            }
            session.Commit();
        }
    } catch (...) {
        failure = std::current_exception();
        stopping_ = true;
    }
    {
        std::lock_guard<std::mutex> guard(runsLock_);
        readerEnded_[static_cast<std::size_t>(reader)] = true;
    }
    runsChanged_.notify_all();
    bool last = false;
    {
        platform::MutexLock guard(lock_);
        if (failure && !failure_) failure_ = failure;
        last = --running_ == 0;
        if (last) ended_ = true;
    }
    if (last) delivered_();
}

// The next run in order stored and handed over, once decoded. False when it will never come: the
// records ended, or the build stopped, before its reader read it.
bool TThumbnailReader::FinishNext(TSession& session) {
    std::unique_ptr<TDecodingRun> next;
    {
        std::unique_lock<std::mutex> guard(runsLock_);
        const auto found = [&] { return decoding_.find(nextToFinish_); };
        runsChanged_.wait(guard, [&] {
            const int reader = nextToFinish_ % readerCount_;
            return found() != decoding_.end() || reader == 0 ||
                   readerEnded_[static_cast<std::size_t>(reader)];
        });
        const auto it = found();
        if (it == decoding_.end()) return false;
        next = std::move(it->second);
        decoding_.erase(it);
    }
    std::vector<TRecordJob>& jobs = next->Jobs();
    session.Store(jobs);
    std::deque<TThumbnailRecord> records;
    for (TRecordJob& job : jobs) records.push_back(std::move(job.Record));
    Deliver(records);
    {
        std::lock_guard<std::mutex> guard(runsLock_);
        ++nextToFinish_;
    }
    runsChanged_.notify_all();
    return true;
}

}  // namespace koralind::app
