#pragma once

#include <cstdint>
#include <string>

#include "engine/io/abstract_file.h"
#include "platform/posix_file.h"

namespace koralind::engine {

// A disk file shared by the openers of the process through one descriptor, opened by the first
// opener and closed by the last. Each opener keeps its own position, which reads and writes use
// through pread and pwrite: a seek costs no system call, and the descriptor's position is never
// used. Errors come back as negated engine codes. Not final: tests put a faulty kind under a
// table through TFileList's factory.
class TPhysicalFile : public TAbstractFile {
public:
    TPhysicalFile() = default;
    ~TPhysicalFile() override;

    bool IsInMemory() const override { return false; }
    int CreateFile() override;
    int Open() override;
    void Close(int openerId) override;
    int Rename(const std::string& newName) override;
    int Delete() override;
    std::int64_t Read(int openerId, void* buffer, std::int64_t count) override;
    std::int64_t Write(int openerId, const void* buffer, std::int64_t count) override;
    std::int64_t Truncate(int openerId) override;
    std::int64_t Seek(int openerId, std::int64_t offset, int origin) override;
    platform::PosixFile ConcurrentReader(int openerId) override;
    int Flush() override;
    void StartFlush() override;
    bool Lock(std::int64_t start, std::int64_t length) override;
    bool Unlock(std::int64_t start, std::int64_t length) override;

private:
    platform::FileOpenOptions OptionsFor(platform::FileAccess access,
                                         platform::ShareMode share) const;
    // The name as found on disk without regard to case; the given one for a new file.
    std::string DiskName() const;
    void ReleaseDescriptor() REQUIRES(section_);

    platform::PosixFile file_ GUARDED_BY(section_);
    // Opened with the temporary flag: the file goes when the last opener closes it.
    bool deleteOnClose_ GUARDED_BY(section_) = false;
    // The name the descriptor was opened under, for the delete on close.
    std::string openedPath_ GUARDED_BY(section_);
};

}  // namespace koralind::engine
