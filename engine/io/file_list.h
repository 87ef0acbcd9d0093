#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "engine/io/abstract_file.h"

namespace koralind::engine {

// The process-wide list of shared files: one entry per file name and kind (disk or memory),
// whatever the number of handlers that open it. Names match trimmed and without regard to case.
// Results are opener ids, or 0, on success and negated engine codes on failure.
//
// An entry stays after its last opener closes unless it is temporary: a closed disk entry
// remembers its flags until the next open, and a closed in-memory entry keeps the file's bytes,
// which is how the tables of the in-memory database outlive their cursors.
//
// Lock order: the list's section may be held while a file's section is taken, never the reverse.
class TFileList {
public:
    static constexpr std::int64_t kCopyChunkSize = 65535;

    // Makes the shared file of a name not yet in the list: a TMemoryFile or a TPhysicalFile
    // unless a factory is set. Tests set one to put a file of their own kind (one that fails
    // on demand, say) under a real table.
    using FileFactory = std::function<std::unique_ptr<TAbstractFile>(bool inMemory)>;

    TFileList() = default;
    ~TFileList();
    TFileList(const TFileList&) = delete;
    TFileList& operator=(const TFileList&) = delete;

    // Creates (or empties) the file exclusively for the caller.
    int CreateFile(const std::string& name, bool inMemory, bool temporary, TAbstractFile*& file);
    int OpenFile(const std::string& name, bool inMemory, bool sequential, bool writeThrough,
                 bool temporary, bool exclusive, bool& readOnlyAttribute, TAbstractFile*& file);
    // 0, or -11010 when the file is not in the list or has no openers.
    int CloseFile(TAbstractFile* file, bool inMemory, int openerId);
    int DeleteFile(const std::string& name, bool inMemory);
    int RenameFile(const std::string& name, bool inMemory, const std::string& newName);
    bool FileExists(const std::string& name, bool inMemory);
    // Copies the whole source into a new destination file, in chunks of kCopyChunkSize.
    int CopyToFile(TAbstractFile* source, int sourceOpenerId, const std::string& destinationName,
                   bool inMemory);
    // Copies the whole named source to the destination's current position.
    int CopyFromFile(TAbstractFile* destination, int destinationOpenerId,
                     const std::string& sourceName, bool inMemory);
    // The in-memory names the pattern matches, or the names of the disk files it matches (the
    // pattern's folder part names the folder searched, its last part is matched by
    // WildcardMatch). names is cleared first.
    void ListFiles(bool inMemory, std::string_view pattern, std::vector<std::string>& names);

    int Count();
    // An empty factory restores the built-in kinds; the previous factory is returned. Entries
    // already in the list keep their kind.
    FileFactory SetFileFactory(FileFactory factory);
    // Frees every entry; handlers still open on one must not be used afterwards. Engine
    // shut-down only.
    void Clear();

private:
    using Guard = platform::MutexLock<platform::RecursiveMutex>;

    // Index of the entry of that kind whose trimmed name matches, -1 when there is none.
    int Find(std::string_view name, bool inMemory) const REQUIRES(section_);
    int IndexOf(const TAbstractFile* file, bool inMemory) const REQUIRES(section_);
    TAbstractFile& Append(const std::string& name, bool inMemory) REQUIRES(section_);
    void Remove(int index) REQUIRES(section_);
    // Copies from source to destination until a read comes back short; 0 or a negated code.
    static int CopyChunks(TAbstractFile& source, int sourceOpenerId, TAbstractFile& destination,
                          int destinationOpenerId);

    platform::RecursiveMutex section_;
    std::vector<std::unique_ptr<TAbstractFile>> files_ GUARDED_BY(section_);
    FileFactory factory_ GUARDED_BY(section_);
};

// The list of the process, created on first use; FinalizeEngine clears it.
TFileList& ProcessFileList();

}  // namespace koralind::engine
