#pragma once

#include <cstdint>
#include <cstdio>
#include <memory>
#include <stdexcept>
#include <string>

#include "platform/variant.h"

namespace koralind::script::delphi {

// The I/O error of the file and folder routines; the code is the operating system's error
// number, or one of Pascal's own: 100 read beyond the end, 103 file not open, 104 not open for
// input, 105 not open for output.
class EInOutError : public std::runtime_error {
public:
    explicit EInOutError(int code);
    int ErrorCode() const { return code_; }

private:
    int code_;
};

inline constexpr int kIoReadBeyondEnd = 100;
inline constexpr int kIoNotOpen = 103;
inline constexpr int kIoNotOpenForInput = 104;
inline constexpr int kIoNotOpenForOutput = 105;

// The folder relative file names of scripts resolve against. ChDir changes it and nothing else:
// the program's own working folder never moves under the rest of the program. It starts as the
// process's working folder at first use.
std::string ScriptWorkingFolder();
void SetScriptWorkingFolder(const std::string& folder);
// name resolved against the script's folder (an absolute name stays as it is).
std::string ResolveScriptPath(const std::string& name);

// One open file of a record: a stdio stream that closes with it.
struct FileCloser {
    void operator()(std::FILE* file) const;
};
using FileHandle = std::unique_ptr<std::FILE, FileCloser>;

// A Pascal file variable: a text-file record and an untyped-file record over one file name, and
// the mode the last Reset, Rewrite or Append chose (untyped at first). A script holds it as an
// Unknown Variant; it lives while a Variant refers to it, and closing the file keeps it.
class TFileVariant : public platform::VariantObject {
public:
    enum class Mode { Text, Untyped };
    enum class Access { Closed, Input, Output, InOut };

    struct Record {
        FileHandle file;
        Access access = Access::Closed;
        std::int32_t recordSize = 128;
    };

    explicit TFileVariant(std::string name) : name_(std::move(name)) {}

    const std::string& Name() const { return name_; }
    Mode CurrentMode() const { return mode_; }
    void SetMode(Mode mode) { mode_ = mode; }
    Record& TextRecord() { return text_; }
    Record& UntypedRecord() { return untyped_; }
    Record& Current() { return mode_ == Mode::Text ? text_ : untyped_; }

    // Text mode: read (Reset), create (Rewrite) or append (Append).
    void OpenText(Access access, bool append);
    // Untyped mode: the existing file (Reset) or a new one (Rewrite), records of size bytes.
    void OpenUntyped(bool create, std::int32_t recordSize);
    void Close();
    void Erase();
    void Rename(const std::string& newName);

private:
    std::string name_;
    Mode mode_ = Mode::Untyped;
    Record text_;
    Record untyped_;
};

// The file a Variant holds (following a by-reference Variant); null for anything else.
std::shared_ptr<TFileVariant> FileOf(const platform::Variant& value);

}  // namespace koralind::script::delphi
