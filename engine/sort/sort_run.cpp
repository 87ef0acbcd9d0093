#include "engine/sort/sort_run.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "engine/base/engine_error.h"
#include "engine/base/engine_error_codes.h"
#include "engine/base/path_helpers.h"
#include "engine/io/file_list.h"
#include "engine/io/table_file_routines.h"

namespace koralind::engine {
namespace {

constexpr std::string_view kRunExtension = ".TMP";
constexpr std::uint32_t kMaxNameAttempts = 0xFFFF;
// Bytes read from a run at a time while merging (at least one record).
constexpr std::size_t kReadBlockBytes = 32 * 1024;

// The first five digits of the thread id, as every temporary name of the engine starts, so
// that the sorts of two threads do not compete for names.
std::string ThreadPrefix() {
    const long threadId = std::labs(static_cast<long>(::gettid()));
    return std::to_string(threadId).substr(0, 5);
}

// Anything on disk under the name, a dangling symbolic link included, which the existence test
// of the file list (it follows links) does not see.
bool OnDisk(const std::string& name) {
    struct stat status {};
    return ::lstat(name.c_str(), &status) == 0;
}

bool NameTaken(const std::string& name, bool inMemory) {
    return FileExistsInList(name, inMemory) || (!inMemory && OnDisk(name));
}

}  // namespace

TSortRun::TSortRun(std::string_view folder, bool inMemory) {
    file_.SetInMemory(inMemory);
    file_.SetTemporary(true);
    Create(folder);
}

// The counter starts where MakeTempFileName would and moves on past every name found taken,
// before or at the creation (which refuses an existing name or link), so a name planted in the
// folder never stops the sort or opens another's file.
void TSortRun::Create(std::string_view folder) {
    const std::string stem = AddDirSeparator(folder) + ThreadPrefix();
    for (std::uint32_t counter = 0; counter <= kMaxNameAttempts; ++counter) {
        const std::string name = stem + std::to_string(counter) + std::string(kRunExtension);
        if (NameTaken(name, file_.InMemory())) continue;
        file_.SetFileName(name);
        try {
            file_.CreateFile();
            return;
        } catch (const EOSTRELEngineError&) {
            // Only the disk can take a name between the test and the creation; the file list
            // keeps an entry for the refused name, so it is no witness here.
            if (file_.InMemory() || !OnDisk(name)) throw;
        }
    }
    RaiseEngineError(errTableExists, stem + std::string(kRunExtension));
}

// An in-memory run goes with its last close; a disk run, created rather than opened as
// temporary, stays until deleted.
TSortRun::~TSortRun() {
    const bool inMemory = file_.InMemory();
    file_.Close();
    if (!inMemory) ProcessFileList().DeleteFile(file_.FileName(), false);
}

void TSortRun::Write(const std::uint8_t* images, std::int32_t records, std::uint16_t recordSize) {
    if (records <= 0) return;
    file_.Write(images, static_cast<std::int64_t>(records) * recordSize);
    recordCount_ += records;
}

void TSortRun::Rewind() {
    if (file_.Seek(0, 0) != 0) RaiseEngineError(errReadFailed, FileName());
    taken_ = 0;
    readBuffer_.clear();
    readOffset_ = 0;
}

void TSortRun::ReadNext(std::uint8_t* image, std::uint16_t recordSize) {
    if (Exhausted()) RaiseEngineError(errReadFailed, FileName());
    if (readOffset_ + recordSize > readBuffer_.size()) FillReadBuffer(recordSize);
    std::memcpy(image, readBuffer_.data() + readOffset_, recordSize);
    readOffset_ += recordSize;
    ++taken_;
}

// Reads as many of the records not yet taken as fit in one block; the file position then stands
// after them, so the next block follows on.
void TSortRun::FillReadBuffer(std::uint16_t recordSize) {
    const std::size_t perBlock = std::max<std::size_t>(1, kReadBlockBytes / recordSize);
    const std::size_t records = std::min(perBlock, static_cast<std::size_t>(recordCount_ - taken_));
    readBuffer_.resize(records * recordSize);
    file_.Read(readBuffer_.data(), static_cast<std::int64_t>(readBuffer_.size()));
    readOffset_ = 0;
}

}  // namespace koralind::engine
