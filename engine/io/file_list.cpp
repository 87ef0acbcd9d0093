/*
 * Keeps one shared file object per name and kind, disk or memory, and hands it to openers. A call
 * takes the list's section, finds or appends the entry, and lets the entry do the work; a positive
 * result is an opener number and a negative one a negated engine code. An entry outlives its
 * openers unless it is temporary, deleted or cleared. Public calls use one another while holding
 * the section, so the same thread must be able to enter it again.
 */
#include "engine/io/file_list.h"

#include <memory>

#include "engine/base/engine_error.h"
#include "engine/base/engine_error_codes.h"
#include "engine/base/engine_heap.h"
#include "engine/base/path_helpers.h"
#include "engine/base/string_helpers.h"
#include "engine/io/memory_file.h"
#include "engine/io/physical_file.h"
#include "platform/directory_search.h"
#include "platform/posix_file.h"

namespace koralind::engine {

namespace {

constexpr int kInvalidPath = -static_cast<int>(errInvalidPath);
constexpr int kAccessDenied = -static_cast<int>(errAccessDenied);

// Memory from EngineGetMem must go back through EngineFreeMem, which the default deleter would not
// do.
struct EngineBufferDeleter {
    void operator()(std::uint8_t* buffer) const { EngineFreeMem(buffer); }
};
using EngineBuffer = std::unique_ptr<std::uint8_t, EngineBufferDeleter>;

// Whether the names' trailing ASCII characters already tell them apart. The names of a folder's
// files share the folder and differ near their end, and the list keeps every file the process
// opened: folding each whole name again for every entry made opening a table cost more the more
// tables had been opened. A byte below 0x80 is a character of its own in UTF-8, and ASCII
// letters fold to ASCII letters, so a difference found here is one SameFileName would find.
bool AsciiTailsDiffer(std::string_view a, std::string_view b) {
    const auto lower = [](unsigned char c) { return c >= 'A' && c <= 'Z' ? c + ('a' - 'A') : c; };
    // Comparing "orders.dat" with "orders.idx" ends at the first step, t against x. When one name
    // runs out, as with "a.dat" and "ba.dat", nothing is decided and the full comparison must
    // settle it.
    for (auto x = a.rbegin(), y = b.rbegin(); x != a.rend() && y != b.rend(); ++x, ++y) {
        const auto left = static_cast<unsigned char>(*x);
        const auto right = static_cast<unsigned char>(*y);
        if (left >= 0x80 || right >= 0x80) return false;
        if (lower(left) != lower(right)) return true;
    }
    return false;
}

}  // namespace

TFileList::~TFileList() {
    Clear();
}

int TFileList::Find(std::string_view name, bool inMemory) const {
    const std::string_view wanted = TrimBlanks(name);
    for (size_t i = 0; i < files_.size(); ++i) {
        const TAbstractFile& file = *files_[i];
        if (file.IsInMemory() != inMemory) continue;
        const std::string_view entryName = TrimBlanks(file.Name());
        // The cheap test can only rule an entry out; a match needs SameFileName.
        if (!AsciiTailsDiffer(entryName, wanted) && platform::SameFileName(entryName, wanted)) {
            return static_cast<int>(i);
        }
    }
    return -1;
}

// Addresses are compared before anything is read through the pointer, so null or a pointer not in
// the list gives -1 without being dereferenced.
int TFileList::IndexOf(const TAbstractFile* file, bool inMemory) const {
    for (size_t i = 0; i < files_.size(); ++i) {
        if (files_[i].get() == file && file->IsInMemory() == inMemory) return static_cast<int>(i);
    }
    return -1;
}

// The vector holds pointers, so an entry's address stays the same while the list grows; handlers
// keep that address between open and close. A factory, when set, makes both kinds of file.
TAbstractFile& TFileList::Append(const std::string& name, bool inMemory) {
    std::unique_ptr<TAbstractFile> file;
    if (factory_) {
        file = factory_(inMemory);
    } else if (inMemory) {
        file = std::make_unique<TMemoryFile>();
    } else {
        file = std::make_unique<TPhysicalFile>();
    }
    file->SetName(name);
    files_.push_back(std::move(file));
    return *files_.back();
}

// Destroys the file object and shifts later indexes down, so references to the entry and indexes
// found earlier must not be used afterwards.
void TFileList::Remove(int index) {
    files_.erase(files_.begin() + index);
}

int TFileList::CreateFile(const std::string& name, bool inMemory, bool temporary,
                          TAbstractFile*& file) {
    Guard guard(section_);
    file = nullptr;
    if (TrimBlanks(TableNameFromPath(TrimBlanks(name))).empty()) return kInvalidPath;
    const int index = Find(name, inMemory);
    // A listed file without openers is reused, so its name keeps a single entry.
    if (index >= 0 && files_[static_cast<size_t>(index)]->OpenCount() > 0) return kAccessDenied;
    TAbstractFile& entry =
        index >= 0 ? *files_[static_cast<size_t>(index)] : Append(name, inMemory);
    entry.SetExclusive(true);
    entry.SetTemporary(temporary);
    const int result = entry.CreateFile();
    if (result > 0) {
        file = &entry;
    } else if (index < 0) {
        // A name whose file could not be created must not stay behind as an entry: the list
        // would then report it as existing.
        Remove(Count() - 1);
    }
    return result;
}

int TFileList::OpenFile(const std::string& name, bool inMemory, bool sequential, bool writeThrough,
                        bool temporary, bool exclusive, bool& readOnlyAttribute,
                        TAbstractFile*& file) {
    Guard guard(section_);
    file = nullptr;
    readOnlyAttribute = false;
    const int index = Find(name, inMemory);
    if (index < 0 && inMemory) return kInvalidPath;
    TAbstractFile& entry =
        index >= 0 ? *files_[static_cast<size_t>(index)] : Append(name, inMemory);
    // The first opener's flags hold for as long as the file stays open. Later openers' flags are
    // ignored, except that exclusive access on either side refuses them: a shared open followed by
    // an exclusive one fails, and so does the reverse.
    if (entry.OpenCount() == 0) {
        entry.SetExclusive(exclusive);
        entry.SetTemporary(temporary);
        entry.SetWriteThrough(writeThrough);
        entry.SetSequential(sequential);
    } else if (entry.Exclusive() || exclusive) {
        return kAccessDenied;
    }
    const int result = entry.Open();
    readOnlyAttribute = entry.ReadOnlyAttribute();
    if (result > 0) file = &entry;
    return result;
}

int TFileList::CloseFile(TAbstractFile* file, bool inMemory, int openerId) {
    Guard guard(section_);
    const int index = IndexOf(file, inMemory);
    // The index test must come first: it proves the pointer is a listed file before OpenCount is
    // read through it.
    if (index < 0 || file->OpenCount() == 0) return kInvalidPath;
    file->Close(openerId);
    // Only the last close drops a temporary file, and Remove frees the object, so the caller's
    // pointer is dead afterwards. Other files stay listed with no openers, where a later open by
    // name finds them.
    if (file->OpenCount() == 0 && file->Temporary()) {
        // A temporary disk file opened as such was unlinked as its descriptor closed; one only
        // created as temporary stays on disk for its creator to delete.
        if (inMemory) file->Delete();
        Remove(index);
    }
    return 0;
}

int TFileList::DeleteFile(const std::string& name, bool inMemory) {
    Guard guard(section_);
    const int index = Find(name, inMemory);
    if (index >= 0) {
        TAbstractFile& entry = *files_[static_cast<size_t>(index)];
        if (entry.OpenCount() > 0) return kAccessDenied;
        const int result = entry.Delete();
        // A failed delete keeps the entry, so the name stays known and the call can be repeated.
        if (result == 0) Remove(index);
        return result;
    }
    if (inMemory) return kInvalidPath;
    // A disk file the process has not listed is handled through a local object, so deleting it
    // adds no entry.
    TPhysicalFile file;
    file.SetName(name);
    return file.Delete();
}

int TFileList::RenameFile(const std::string& name, bool inMemory, const std::string& newName) {
    Guard guard(section_);
    const int index = Find(name, inMemory);
    if (index >= 0) {
        TAbstractFile& entry = *files_[static_cast<size_t>(index)];
        if (entry.OpenCount() > 0) return kAccessDenied;
        // Two in-memory entries of one name would hide the second's data for good; a disk
        // rename refuses an existing target the same way.
        const int target = Find(newName, inMemory);
        // Finding the entry itself is allowed, so a name can be changed in letter case alone, such
        // as "Orders" to "orders".
        if (inMemory && target >= 0 && target != index) return -static_cast<int>(errUnknownOsError);
        return entry.Rename(newName);
    }
    if (inMemory) return kInvalidPath;
    TPhysicalFile file;
    file.SetName(name);
    return file.Rename(newName);
}

bool TFileList::FileExists(const std::string& name, bool inMemory) {
    Guard guard(section_);
    if (Find(name, inMemory) >= 0) return true;
    if (inMemory) return false;
    return platform::FileExistsOnDisk(platform::FindExistingFileName(name));
}

int TFileList::CopyChunks(TAbstractFile& source, int sourceOpenerId, TAbstractFile& destination,
                          int destinationOpenerId) {
    EngineBuffer buffer;
    try {
        // The heap reports failure by raising, while the list's callers expect a negated code, so
        // it is translated here.
        buffer.reset(static_cast<std::uint8_t*>(EngineGetMem(kCopyChunkSize)));
    } catch (const EOSTRELEngineError&) {
        return -static_cast<int>(errOutOfMemory);
    }
    for (;;) {
        const std::int64_t got = source.Read(sourceOpenerId, buffer.get(), kCopyChunkSize);
        if (got < 0) return -static_cast<int>(errReadFailed);
        if (got > 0 && destination.Write(destinationOpenerId, buffer.get(), got) != got) {
            return -static_cast<int>(errWriteFailed);
        }
        // A short read marks the end. A file of two and a half chunks takes three reads; one of
        // exactly two chunks also takes three, the last bringing 0 bytes and writing nothing.
        if (got < kCopyChunkSize) return 0;
    }
}

int TFileList::CopyToFile(TAbstractFile* source, int sourceOpenerId,
                          const std::string& destinationName, bool inMemory) {
    Guard guard(section_);
    TAbstractFile* destination = nullptr;
    // Copying a file onto its own name is refused here, because the source is still open and
    // creation is denied for an open file.
    const int destinationOpener = CreateFile(destinationName, inMemory, false, destination);
    if (destinationOpener < 0) return destinationOpener;
    int result;
    {
        // The list's section is already held, which keeps the order list first, then file. The
        // copy starts at 0 whatever the opener's position was, and leaves that position at the end
        // of what it read.
        FileSectionGuard sourceSection(*source);
        source->Seek(sourceOpenerId, 0, 0);
        result = CopyChunks(*source, sourceOpenerId, *destination, destinationOpener);
    }
    // The new file is closed whether or not the copy worked, and the copy's result is the one
    // returned.
    CloseFile(destination, inMemory, destinationOpener);
    return result;
}

int TFileList::CopyFromFile(TAbstractFile* destination, int destinationOpenerId,
                            const std::string& sourceName, bool inMemory) {
    Guard guard(section_);
    TAbstractFile* source = nullptr;
    bool readOnlyAttribute = false;
    const int sourceOpener =
        OpenFile(sourceName, inMemory, true, false, false, true, readOnlyAttribute, source);
    if (sourceOpener < 0) return sourceOpener;
    int result;
    {
        FileSectionGuard destinationSection(*destination);
        // The destination is not rewound: the bytes land at its opener's current position.
        result = CopyChunks(*source, sourceOpener, *destination, destinationOpenerId);
    }
    CloseFile(source, inMemory, sourceOpener);
    return result;
}

void TFileList::ListFiles(bool inMemory, std::string_view pattern,
                          std::vector<std::string>& names) {
    Guard guard(section_);
    names.clear();
    if (inMemory) {
        for (const auto& file : files_) {
            // In-memory names are matched whole, slashes included; only disk patterns are split
            // into folder and name.
            if (file->IsInMemory() && WildcardMatch(file->Name(), pattern)) {
                names.push_back(file->Name());
            }
        }
        return;
    }
    const size_t slash = pattern.rfind('/');
    const std::string folder = slash == std::string_view::npos ? std::string()
                               : slash == 0                    ? std::string("/")
                                            : std::string(pattern.substr(0, slash));
    const std::string_view namePattern =
        slash == std::string_view::npos ? pattern : pattern.substr(slash + 1);
    for (std::string& name : platform::ListRegularFiles(folder)) {
        if (WildcardMatch(name, namePattern)) names.push_back(std::move(name));
    }
}

int TFileList::Count() {
    Guard guard(section_);
    return static_cast<int>(files_.size());
}

// Returns the factory that was set before, so a caller can put it back. Entries already made are
// unaffected.
TFileList::FileFactory TFileList::SetFileFactory(FileFactory factory) {
    Guard guard(section_);
    std::swap(factory_, factory);
    return factory;
}

// Files are destroyed whatever their open count, so handlers must be closed first: they hold plain
// pointers to these objects.
void TFileList::Clear() {
    Guard guard(section_);
    files_.clear();
}

TFileList& ProcessFileList() {
    // Built on the first call, with the language making concurrent first calls wait, and destroyed
    // at program exit.
    static TFileList list;
    return list;
}

}  // namespace koralind::engine
