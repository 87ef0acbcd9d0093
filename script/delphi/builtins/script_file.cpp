/*
 * Backs Pascal-style file variables with stdio streams, along with a working folder kept apart
 * from the process's own. Relative names go through ResolveScriptPath each time a file is opened,
 * erased or renamed, so a folder change between two such calls changes which file a relative name
 * means. Failures surface as EInOutError, carrying either an errno value or one of the Pascal
 * codes.
 */
#include "script/delphi/builtins/script_file.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>

#include "platform/mutex.h"

namespace koralind::script::delphi {

namespace {

// The Pascal codes are tested first, so an errno with the same number gets the Pascal text; 103
// reads "File not open".
std::string IoErrorText(int code) {
    switch (code) {
        case kIoReadBeyondEnd:
            return "Read beyond end of file";
        case kIoNotOpen:
            return "File not open";
        case kIoNotOpenForInput:
            return "File not open for input";
        case kIoNotOpenForOutput:
            return "File not open for output";
        default:
            return std::strerror(code);
    }
}

struct FolderState {
    platform::Mutex lock;
    std::string folder GUARDED_BY(lock);
    // Tells a folder not looked up yet from one that is an empty string.
    bool known GUARDED_BY(lock) = false;
};

FolderState& Folder() {
    static FolderState state;
    return state;
}

// Must run before another call can change errno; EIO stands in for 0, so the exception never
// carries a success code.
[[noreturn]] void RaiseFileErrno() {
    throw EInOutError(errno != 0 ? errno : EIO);
}

// Opens with close-on-exec, so no program the script starts inherits the file.
FileHandle Open(const std::string& path, int flags, const char* mode) {
    const int fd = ::open(path.c_str(), flags | O_CLOEXEC, 0666);
    if (fd < 0) RaiseFileErrno();
    std::FILE* file = ::fdopen(fd, mode);
    if (file == nullptr) {
        // Saved first, because close may overwrite errno.
        const int error = errno;
        ::close(fd);
        throw EInOutError(error);
    }
    return FileHandle(file);
}

}  // namespace

EInOutError::EInOutError(int code)
    : std::runtime_error("I/O error " + std::to_string(code) + ": " + IoErrorText(code)),
      code_(code) {}

void FileCloser::operator()(std::FILE* file) const {
    if (file != nullptr) std::fclose(file);
}

std::string ScriptWorkingFolder() {
    FolderState& state = Folder();
    platform::MutexLock guard(state.lock);
    if (!state.known) {
        std::error_code error;
        state.folder = std::filesystem::current_path(error).string();
        state.known = true;
    }
    return state.folder;
}

void SetScriptWorkingFolder(const std::string& folder) {
    FolderState& state = Folder();
    platform::MutexLock guard(state.lock);
    state.folder = folder;
    // Without this the first read would replace the folder just set with the process's own.
    state.known = true;
}

std::string ResolveScriptPath(const std::string& name) {
    const std::filesystem::path path(name);
    if (path.is_absolute()) return name;
    // Normalised by text alone: "../b.txt" in "/work/a" gives "/work/b.txt" without looking at the
    // disk.
    return (std::filesystem::path(ScriptWorkingFolder()) / path).lexically_normal().string();
}

void TFileVariant::OpenText(Access access, bool append) {
    mode_ = Mode::Text;
    // The old stream is closed before the new one opens, so a failed open leaves the record Closed
    // with no stream.
    text_.file.reset();
    text_.access = Access::Closed;
    const std::string path = ResolveScriptPath(name_);
    if (access == Access::Input) {
        text_.file = Open(path, O_RDONLY, "rb");
    } else if (append) {
        // No O_CREAT: appending to a file that does not exist raises ENOENT.
        text_.file = Open(path, O_WRONLY | O_APPEND, "ab");
    } else {
        text_.file = Open(path, O_WRONLY | O_CREAT | O_TRUNC, "wb");
    }
    text_.access = access;
}

void TFileVariant::OpenUntyped(bool create, std::int32_t recordSize) {
    // Tested before anything changes, so a refused size leaves an open file open.
    if (recordSize <= 0) throw EInOutError(EINVAL);
    mode_ = Mode::Untyped;
    untyped_.file.reset();
    untyped_.access = Access::Closed;
    const std::string path = ResolveScriptPath(name_);
    untyped_.file = create ? Open(path, O_RDWR | O_CREAT | O_TRUNC, "w+b")
                           : Open(path, O_RDWR, "r+b");
    untyped_.access = Access::InOut;
    untyped_.recordSize = recordSize;
}

void TFileVariant::Close() {
    Record& record = Current();
    if (record.file == nullptr) throw EInOutError(kIoNotOpen);
    // Released first, since fclose ends the stream even when it fails, and the handle must not
    // close it again. A failed final flush therefore still leaves the record closed.
    std::FILE* file = record.file.release();
    record.access = Access::Closed;
    if (std::fclose(file) != 0) RaiseFileErrno();
}

void TFileVariant::Erase() {
    if (::unlink(ResolveScriptPath(name_).c_str()) != 0) RaiseFileErrno();
}

void TFileVariant::Rename(const std::string& newName) {
    if (::rename(ResolveScriptPath(name_).c_str(), ResolveScriptPath(newName).c_str()) != 0)
        RaiseFileErrno();
    // Reached only on success; the name is kept as given, relative or not.
    name_ = newName;
}

std::shared_ptr<TFileVariant> FileOf(const platform::Variant& value) {
    const platform::Variant& held = platform::GetRefVariant(value);
    if (!platform::VarIsObject(held)) return nullptr;
    return std::dynamic_pointer_cast<TFileVariant>(held.ObjectValue());
}

}  // namespace koralind::script::delphi
