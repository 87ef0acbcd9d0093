// The Pascal file and folder routines of DelphiScript: AssignFile, Reset, Rewrite, Append,
// CloseFile, Erase, Rename, Eof, FilePos, FileSize, Seek, Truncate, Flush, SeekEof, SeekEoln,
// BlockRead, BlockWrite, Read, Readln, Write, Writeln, ChDir, GetDir, MkDir and RmDir.

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <string>

#include "platform/variant.h"
#include "platform/variant_convert.h"
#include "script/delphi/builtins/delphi_builtins.h"
#include "script/delphi/builtins/memory_blocks.h"
#include "script/delphi/builtins/script_file.h"
#include "script/delphi/delphi_runner.h"
#include "script/delphi/errors.h"
#include "script/registry.h"

namespace koralind::script::delphi {

using platform::Variant;
using Access = TFileVariant::Access;
using Mode = TFileVariant::Mode;

namespace {

// The script's argument number i (from 0, in written order) of a dispatch-ordered list.
Variant& Arg(TArgs args, std::size_t i) {
    // The list runs last argument first: of three arguments, written number 0 is args[2] and
    // number 2 is args[0]. An index past the end would wrap in the unsigned subtraction, so
    // callers check the count beforehand.
    return args[args.size() - 1 - i];
}

// Has to run before Arg, which checks nothing itself.
void NeedCount(TArgs args, std::size_t count, const char* routine) {
    if (args.size() != count)
        throw EScriptError(std::string("Wrong number of arguments for ") + routine);
}

// Must directly follow the failed call, because another library call could overwrite errno. EIO
// stands in when errno is 0, so the error never carries the code for success.
[[noreturn]] void RaiseErrno() {
    throw EInOutError(errno != 0 ? errno : EIO);
}

// The pointer is borrowed. The record keeps ownership, so it must not be closed here or kept past
// the record's own close.
std::FILE* OpenFileOf(TFileVariant::Record& record) {
    if (record.file == nullptr) throw EInOutError(kIoNotOpen);
    return record.file.get();
}

// Open is tested before access, so a closed file reports that it is not open whatever its access
// says. Only Output is turned away.
std::FILE* InputOf(TFileVariant::Record& record) {
    std::FILE* file = OpenFileOf(record);
    if (record.access == Access::Output) throw EInOutError(kIoNotOpenForInput);
    return file;
}

// The mirror of InputOf: a file opened for input raises a different code from one that is not open
// at all.
std::FILE* OutputOf(TFileVariant::Record& record) {
    std::FILE* file = OpenFileOf(record);
    if (record.access == Access::Input) throw EInOutError(kIoNotOpenForOutput);
    return file;
}

// Reads a character and pushes it back, so the position stays put; at the end nothing is pushed. C
// guarantees only one pushed-back character, so a caller must consume it before pushing another.
// On a terminal this waits for input.
int Peek(std::FILE* file) {
    const int c = std::getc(file);
    if (c != EOF) std::ungetc(c, file);
    return c;
}

// The rest of the current line; the line end stays unread.
std::string ReadToLineEnd(std::FILE* file) {
    std::string text;
    // Putting the terminator back leaves the choice to the caller: Read stops in front of it,
    // Readln goes on to SkipLineEnd.
    for (int c = std::getc(file); c != EOF; c = std::getc(file)) {
        if (c == '\r' || c == '\n') {
            std::ungetc(c, file);
            break;
        }
        text += static_cast<char>(c);
    }
    // getc returns EOF both at the end of the file and on a failed read, and ferror tells them
    // apart. At a plain end the text so far, possibly empty, is a valid result.
    if (std::ferror(file)) RaiseErrno();
    return text;
}

// Skips the line end (LF, CR LF or a lone CR) at the current position, if any.
void SkipLineEnd(std::FILE* file) {
    // Takes one line end at most, so blank lines still count: from CR LF CR LF the first pair goes
    // and the second stays. Any other character is put back.
    const int c = std::getc(file);
    if (c == '\r') {
        if (Peek(file) == '\n') std::getc(file);
    } else if (c != '\n' && c != EOF) {
        std::ungetc(c, file);
    }
}

void SkipLine(std::FILE* file) {
    // The first call stops in front of the line end and the second consumes it. At the end of the
    // file both do nothing.
    ReadToLineEnd(file);
    SkipLineEnd(file);
}

// Looks before it consumes, so the first character that is not blank stays unread for the next
// routine. EOF is not blank, which ends the loop.
void SkipBlanks(std::FILE* file, bool lineEndsToo) {
    for (;;) {
        const int c = Peek(file);
        const bool blank = c == ' ' || c == '\t' || (lineEndsToo && (c == '\r' || c == '\n'));
        if (!blank) return;
        std::getc(file);
    }
}

// ftell gives -1 where a stream has no position, such as a pipe, and that becomes an I/O error.
std::int64_t Tell(std::FILE* file) {
    const long position = std::ftell(file);
    if (position < 0) RaiseErrno();
    return position;
}

// fstat knows only what has reached the system, so buffered output is flushed first; otherwise the
// size would lag behind what the script has written.
std::int64_t SizeOf(std::FILE* file) {
    struct stat info {};
    if (std::fflush(file) != 0 || ::fstat(::fileno(file), &info) != 0) RaiseErrno();
    return info.st_size;
}

// Where Read, Readln, Write and Writeln go: a text file, standard input or output, or nowhere
// (an untyped file), and the first argument that is a value.
struct TextTarget {
    // Null makes the whole call do nothing, without an error.
    std::FILE* file = nullptr;
    // 1 when argument 0 was the file variable, 0 when it is already a value.
    std::size_t first = 0;
};

// Write('a') finds no file in argument 0, so it goes to stdout with first at 0; Write(F, 'a')
// yields F's stream and first at 1. Modes other than Text give a null stream silently, while a
// text file opened the wrong way raises through InputOf or OutputOf.
TextTarget TextTargetOf(TArgs args, bool output) {
    if (args.empty()) return {output ? stdout : stdin, 0};
    std::shared_ptr<TFileVariant> file = FileOf(Arg(args, 0));
    if (file == nullptr) return {output ? stdout : stdin, 0};
    if (file->CurrentMode() != Mode::Text) return {nullptr, 1};
    TFileVariant::Record& record = file->TextRecord();
    return {output ? OutputOf(record) : InputOf(record), 1};
}

// Follows the reference to the script's own variable, so the value reaches the caller instead of
// only replacing the argument slot.
void StoreInto(Variant& target, Variant value) {
    platform::GetRefVariant(target) = std::move(value);
}

// On the lines "one" and "two", Read(F, a, b) puts "one" in a and an empty string in b, because
// the line end is still waiting when b is read. Readln(F, a, b) gives "one" and "two", since it
// consumes a line end after each value.
void Read(TArgs args, bool wholeLines) {
    TextTarget target = TextTargetOf(args, false);
    if (target.file == nullptr) return;
    // With no variable to fill, Readln drops the rest of the line and Read consumes nothing.
    if (args.size() == target.first) {
        if (wholeLines) SkipLine(target.file);
        return;
    }
    for (std::size_t i = target.first; i < args.size(); ++i) {
        std::string text = ReadToLineEnd(target.file);
        if (wholeLines) {
            SkipLineEnd(target.file);
            // Readln stores Null for an empty line, and also for a read at the end of the file, so
            // a script needs Eof to tell the two apart.
            StoreInto(Arg(args, i), text.empty() ? Variant::Null() : Variant(std::move(text)));
        } else {
            StoreInto(Arg(args, i), Variant(std::move(text)));
        }
    }
}

void WriteText(std::FILE* file, const std::string& text) {
    // A short count is how fwrite reports failure. Flushing after each piece brings a delayed
    // error, such as a full disk, up in the call that caused it.
    if (!text.empty() && std::fwrite(text.data(), 1, text.size(), file) != text.size())
        RaiseErrno();
    if (std::fflush(file) != 0) RaiseErrno();
}

// Each value is converted and written in written order, so values before a failing one are already
// in the file.
void Write(TArgs args, bool lineEnd) {
    TextTarget target = TextTargetOf(args, true);
    if (target.file == nullptr) return;
    for (std::size_t i = target.first; i < args.size(); ++i)
        WriteText(target.file, platform::VarToStr(platform::GetRefVariant(Arg(args, i))));
    // Writeln alone ends a line on standard output and Writeln(F, x) ends one in F. Writeln(F)
    // without a value writes nothing, as args is not empty and anyValue is false.
    const bool anyValue = args.size() > target.first;
    if (lineEnd && (anyValue || args.empty())) WriteText(target.file, "\n");
}

// Reset and Rewrite: F alone opens the text file, F and a record size the untyped one.
void Open(TArgs args, bool create) {
    if (args.empty()) return;
    std::shared_ptr<TFileVariant> file = FileOf(Arg(args, 0));
    if (file == nullptr) return;
    // Reset opens a text file for input and Rewrite for output; the false means not appending,
    // where Append passes true. More than two arguments, or a first one that holds no file, end
    // the call without an error.
    if (args.size() == 1) {
        file->OpenText(create ? Access::Output : Access::Input, false);
    } else if (args.size() == 2) {
        file->OpenUntyped(create, platform::VarToInteger(platform::GetRefVariant(Arg(args, 1))));
    }
}

// Serves BlockRead and BlockWrite with the arguments file, buffer, record count and an optional
// variable for the records moved. A wrong argument count or a file that is not untyped makes the
// call do nothing.
void Block(TArgs args, bool reading) {
    if (args.size() != 3 && args.size() != 4) return;
    std::shared_ptr<TFileVariant> file = FileOf(Arg(args, 0));
    if (file == nullptr || file->CurrentMode() != Mode::Untyped) return;
    TFileVariant::Record& record = file->UntypedRecord();
    std::FILE* stream = OpenFileOf(record);
    // The buffer is a block handle, resolved only inside UseBlock.
    const std::int32_t buffer = platform::VarToInteger(platform::GetRefVariant(Arg(args, 1)));
    const std::int32_t count = platform::VarToInteger(platform::GetRefVariant(Arg(args, 2)));
    if (count < 0) throw EInOutError(EINVAL);
    // Multiplied in 64 bits so it cannot wrap: 70000 records of 40000 bytes make 2800000000, which
    // is above INT32_MAX and raises before the cast to UseBlock's 32-bit count.
    const std::int64_t bytes = static_cast<std::int64_t>(count) * record.recordSize;
    if (bytes > INT32_MAX) throw EInvalidPointer();
    std::size_t moved = 0;
    if (bytes > 0) {
        // UseBlock checks that the block holds this many bytes before the transfer starts, so a
        // block that is too small moves nothing. The table's lock is held during the transfer, so
        // block calls on other threads wait for it.
        UseBlock(buffer, static_cast<std::int32_t>(bytes), [&](std::span<std::uint8_t> memory) {
            moved = reading ? std::fread(memory.data(), 1, memory.size(), stream)
                            : std::fwrite(memory.data(), 1, memory.size(), stream);
        });
        // Reaching the end of the file is no stream error: a short read passes here and is judged
        // by its record count below.
        if (std::ferror(stream)) RaiseErrno();
        if (!reading && std::fflush(stream) != 0) RaiseErrno();
    }
    // Only whole records count: 10 bytes moved at a record size of 4 report 2.
    const auto records =
        static_cast<std::int32_t>(moved / static_cast<std::size_t>(record.recordSize));
    // With a fourth argument a short transfer is reported there and raises nothing; if that
    // argument is not a variable, the number is dropped. Without one, moving fewer records than
    // asked raises.
    if (args.size() == 4) {
        if (platform::VarIsByRef(Arg(args, 3))) StoreInto(Arg(args, 3), Variant(records));
    } else if (records < count) {
        throw EInOutError(reading ? kIoReadBeyondEnd : ENOSPC);
    }
}

// A file routine of one file argument: nothing when it holds no file.
template <typename F>
void WithFile(TArgs args, std::size_t count, const char* routine, F use) {
    // The count comes first because Arg relies on it. The shared pointer keeps the file object
    // alive while use runs, and when there is no file a function's result stays as it came in.
    NeedCount(args, count, routine);
    std::shared_ptr<TFileVariant> file = FileOf(Arg(args, 0));
    if (file != nullptr) use(*file);
}

void RegisterFileVariableRoutines(const platform::TClassInfo& runner) {
    RegisterRunnerScriptProc(runner, "AssignFile", [](TArgs args, Variant&) {
        NeedCount(args, 2, "AssignFile");
        // The name is copied out before the variable is overwritten. Nothing is opened here; that
        // is left to Reset, Rewrite or Append.
        const std::string name = platform::VarToStr(platform::GetRefVariant(Arg(args, 1)));
        StoreInto(Arg(args, 0), Variant::FromUnknown(std::make_shared<TFileVariant>(name)));
    });
    RegisterRunnerScriptProc(runner, "Append", [](TArgs args, Variant&) {
        // The same Output access as Rewrite, with the flag that asks for appending.
        WithFile(args, 1, "Append", [](TFileVariant& f) { f.OpenText(Access::Output, true); });
    });
    RegisterRunnerScriptProc(runner, "Reset", [](TArgs args, Variant&) { Open(args, false); });
    RegisterRunnerScriptProc(runner, "Rewrite", [](TArgs args, Variant&) { Open(args, true); });
    RegisterRunnerScriptProc(runner, "CloseFile", [](TArgs args, Variant&) {
        WithFile(args, 1, "CloseFile", [](TFileVariant& f) { f.Close(); });
    });
    RegisterRunnerScriptProc(runner, "Erase", [](TArgs args, Variant&) {
        WithFile(args, 1, "Erase", [](TFileVariant& f) { f.Erase(); });
    });
    RegisterRunnerScriptProc(runner, "Rename", [](TArgs args, Variant&) {
        WithFile(args, 2, "Rename", [&](TFileVariant& f) {
            f.Rename(platform::VarToStr(platform::GetRefVariant(Arg(args, 1))));
        });
    });
}

void RegisterPositionRoutines(const platform::TClassInfo& runner) {
    RegisterRunnerScriptProc(runner, "Eof", [](TArgs args, Variant& result) {
        WithFile(args, 1, "Eof", [&](TFileVariant& f) {
            std::FILE* file = OpenFileOf(f.Current());
            if (f.CurrentMode() == Mode::Text) {
                // Trying the next character is needed because stdio sets its end flag only after a
                // read has failed.
                result = Variant(Peek(file) == EOF);
            } else {
                // Compared in bytes, so a trailing part of a record is not yet the end: in a
                // 10-byte file with records of 4, position 8 still gives false.
                result = Variant(Tell(file) >= SizeOf(file));
            }
        });
    });
    RegisterRunnerScriptProc(runner, "FilePos", [](TArgs args, Variant& result) {
        WithFile(args, 1, "FilePos", [&](TFileVariant& f) {
            const std::int64_t position = Tell(OpenFileOf(f.Current()));
            // Text files count in bytes, untyped ones in whole records: byte 12 at a record size
            // of 4 is position 3.
            const std::int32_t size =
                f.CurrentMode() == Mode::Text ? 1 : f.UntypedRecord().recordSize;
            result = Variant(static_cast<std::int32_t>(position / size));
        });
    });
    RegisterRunnerScriptProc(runner, "FileSize", [](TArgs args, Variant& result) {
        WithFile(args, 1, "FileSize", [&](TFileVariant& f) {
            // Outside untyped mode the result is left untouched.
            if (f.CurrentMode() != Mode::Untyped) return;
            TFileVariant::Record& record = f.UntypedRecord();
            result =
                Variant(static_cast<std::int32_t>(SizeOf(OpenFileOf(record)) / record.recordSize));
        });
    });
    RegisterRunnerScriptProc(runner, "Seek", [](TArgs args, Variant&) {
        WithFile(args, 2, "Seek", [&](TFileVariant& f) {
            if (f.CurrentMode() != Mode::Untyped) return;
            TFileVariant::Record& record = f.UntypedRecord();
            // Counts records from the start, in 64 bits so the product does not overflow: Seek(F,
            // 3) at a record size of 128 goes to byte 384. fseek accepts a place beyond the end.
            const std::int64_t n = platform::VarToInteger(platform::GetRefVariant(Arg(args, 1)));
            if (n < 0) throw EInOutError(EINVAL);
            if (std::fseek(OpenFileOf(record), static_cast<long>(n * record.recordSize),
                           SEEK_SET) != 0) {
                RaiseErrno();
            }
        });
    });
    RegisterRunnerScriptProc(runner, "Truncate", [](TArgs args, Variant&) {
        WithFile(args, 1, "Truncate", [](TFileVariant& f) {
            if (f.CurrentMode() != Mode::Untyped) return;
            std::FILE* file = OpenFileOf(f.UntypedRecord());
            // The cut falls at the stream's own position, which buffering can set apart from the
            // descriptor's offset, so it is asked for and handed to ftruncate explicitly.
            const std::int64_t position = Tell(file);
            if (std::fflush(file) != 0 || ::ftruncate(::fileno(file), position) != 0) RaiseErrno();
        });
    });
    RegisterRunnerScriptProc(runner, "Flush", [](TArgs args, Variant&) {
        WithFile(args, 1, "Flush", [](TFileVariant& f) {
            // Untyped files need no flush here, as Block flushes after each write. A text file
            // opened for input raises through OutputOf.
            if (f.CurrentMode() != Mode::Text) return;
            if (std::fflush(OutputOf(f.TextRecord())) != 0) RaiseErrno();
        });
    });
    RegisterRunnerScriptProc(runner, "SeekEof", [](TArgs args, Variant& result) {
        WithFile(args, 1, "SeekEof", [&](TFileVariant& f) {
            if (f.CurrentMode() != Mode::Text) return;
            std::FILE* file = InputOf(f.TextRecord());
            // More than a test: the blanks and line ends are consumed, so after a false answer the
            // next read starts at the first visible character.
            SkipBlanks(file, true);
            result = Variant(Peek(file) == EOF);
        });
    });
    RegisterRunnerScriptProc(runner, "SeekEoln", [](TArgs args, Variant& result) {
        WithFile(args, 1, "SeekEoln", [&](TFileVariant& f) {
            if (f.CurrentMode() != Mode::Text) return;
            std::FILE* file = InputOf(f.TextRecord());
            // Stops in front of the line end instead of crossing it, so that line end is still
            // there for Readln. The end of the file counts as the end of a line too.
            SkipBlanks(file, false);
            const int c = Peek(file);
            result = Variant(c == EOF || c == '\r' || c == '\n');
        });
    });
}

// These take the raw argument list because their argument counts vary; the flag passed on selects
// the direction or the whole-line form.
void RegisterTransferRoutines(const platform::TClassInfo& runner) {
    RegisterRunnerScriptProc(runner, "BlockRead", [](TArgs args, Variant&) { Block(args, true); });
    RegisterRunnerScriptProc(runner, "BlockWrite",
                             [](TArgs args, Variant&) { Block(args, false); });
    RegisterRunnerScriptProc(runner, "Read", [](TArgs args, Variant&) { Read(args, false); });
    RegisterRunnerScriptProc(runner, "Readln", [](TArgs args, Variant&) { Read(args, true); });
    RegisterRunnerScriptProc(runner, "Write", [](TArgs args, Variant&) { Write(args, false); });
    RegisterRunnerScriptProc(runner, "Writeln", [](TArgs args, Variant&) { Write(args, true); });
}

void RegisterFolderRoutines(const platform::TClassInfo& runner) {
    RegisterRunnerProc(runner, "ChDir", [](std::string folder) {
        const std::string path = ResolveScriptPath(folder);
        struct stat info {};
        // Both checks precede the change, so a bad path leaves the working folder as it was. stat
        // succeeds on a plain file without setting errno, hence the explicit ENOTDIR.
        if (::stat(path.c_str(), &info) != 0) RaiseErrno();
        if (!S_ISDIR(info.st_mode)) throw EInOutError(ENOTDIR);
        std::filesystem::path normal = std::filesystem::path(path).lexically_normal();
        // Normalizing keeps a trailing slash, which shows as an empty file name: "/a/b/" becomes
        // "/a/b". The root has no relative part and stays "/".
        if (normal.has_relative_path() && !normal.has_filename()) normal = normal.parent_path();
        SetScriptWorkingFolder(normal.string());
    });
    // The first argument is accepted but not used; the answer comes back through the second, by
    // reference.
    RegisterRunnerProc(runner, "GetDir",
                       [](std::uint8_t, std::string& folder) { folder = ScriptWorkingFolder(); });
    RegisterRunnerProc(runner, "MkDir", [](std::string folder) {
        // The process's umask narrows the mode. mkdir makes one level only, so a missing parent
        // raises.
        if (::mkdir(ResolveScriptPath(folder).c_str(), 0777) != 0) RaiseErrno();
    });
    RegisterRunnerProc(runner, "RmDir", [](std::string folder) {
        // rmdir takes only an empty folder; one with contents raises.
        if (::rmdir(ResolveScriptPath(folder).c_str()) != 0) RaiseErrno();
    });
}

}  // namespace

void RegisterFileRoutines() {
    const platform::TClassInfo& runner = TDelphiRunner::StaticClassInfo();
    RegisterFileVariableRoutines(runner);
    RegisterPositionRoutines(runner);
    RegisterTransferRoutines(runner);
    RegisterFolderRoutines(runner);
}

}  // namespace koralind::script::delphi
