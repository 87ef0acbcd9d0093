#include "engine/table/journaled_write_back.h"

#include <unistd.h>

#include <vector>

#include "engine/io/file_handler.h"
#include "engine/io/rollback_journal.h"

namespace koralind::engine {

namespace {

// Sets each handler's capture for the scope; on every way out the handlers write again.
class CapturedWrites {
public:
    explicit CapturedWrites(std::span<TFileHandler* const> handlers)
        : handlers_(handlers), captures_(handlers.size()) {
        for (std::size_t n = 0; n < handlers_.size(); ++n)
            handlers_[n]->SetWriteCapture(&captures_[n]);
    }
    ~CapturedWrites() { Release(); }
    CapturedWrites(const CapturedWrites&) = delete;
    CapturedWrites& operator=(const CapturedWrites&) = delete;

    void Release() {
        for (TFileHandler* handler : handlers_) handler->SetWriteCapture(nullptr);
    }
    const TWriteCapture& Of(std::size_t n) const { return captures_[n]; }
    bool Empty() const {
        for (const TWriteCapture& capture : captures_) {
            if (!capture.Writes.empty()) return false;
        }
        return true;
    }

private:
    std::span<TFileHandler* const> handlers_;
    std::vector<TWriteCapture> captures_;
};

void MakeWrites(TFileHandler& handler, const TWriteCapture& capture) {
    for (const TWriteCapture::Write& write : capture.Writes) {
        if (write.Bytes.empty()) {
            handler.TruncateAt(write.Offset);
        } else {
            handler.WriteAt(write.Offset, write.Bytes.data(),
                            static_cast<std::int64_t>(write.Bytes.size()));
        }
    }
}

}  // namespace

void WriteBackThroughJournal(std::span<TFileHandler* const> handlers, bool durable,
                             const std::function<void()>& writeBack) {
    CapturedWrites captured(handlers);
    writeBack();
    captured.Release();
    if (captured.Empty()) return;

    std::vector<std::string> names;
    for (TFileHandler* handler : handlers) names.push_back(handler->FileName());
    const std::string journalPath = TRollbackJournal::PathFor(names.front());
    TRollbackJournal journal(journalPath, names);
    for (std::size_t n = 0; n < handlers.size(); ++n) {
        for (const TWriteCapture::Write& write : captured.Of(n).Writes) {
            const auto length = write.Bytes.empty() ? journal.OldSize(n) - write.Offset
                                                    : static_cast<std::int64_t>(write.Bytes.size());
            journal.SaveRegion(n, write.Offset, length);
        }
    }
    journal.Seal(durable);
    try {
        for (std::size_t n = 0; n < handlers.size(); ++n) MakeWrites(*handlers[n], captured.Of(n));
        if (durable) {
            for (TFileHandler* handler : handlers) {
                if (!handler->WriteThrough()) handler->Flush();
            }
        }
    } catch (...) {
        TRollbackJournal::RollBackHot(journalPath);
        throw;
    }
    journal.Invalidate(durable);
}

bool JournalExists(const std::string& dataFilePath) {
    return ::access(TRollbackJournal::PathFor(dataFilePath).c_str(), F_OK) == 0;
}

bool RollBackHotJournal(const std::string& dataFilePath) {
    return TRollbackJournal::RollBackHot(TRollbackJournal::PathFor(dataFilePath));
}

}  // namespace koralind::engine
