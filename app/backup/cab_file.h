#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>

#include "app/backup/cab_file_contents.h"
#include "platform/component.h"

namespace koralind::app::backup {

enum class TCompressionType { typNone, typMSZIP, typLZX };
// The LZX window: lzxLowest is 2^15 bytes ... lzxHighest 2^21.
enum class TLZXMemory { lzxLowest, lzxLower, lzxLow, lzxMedium, lzxHigh, lzxHigher, lzxHighest };

// The compression code a cabinet stores for its files: typNone 0, typMSZIP 1, typLZX
// 3 + 256 * window (0x0F03 ... 0x1503).
std::uint16_t CompressionCode(TCompressionType type, TLZXMemory memory);

// Bytes taken into the archive so far, out of the total size of all source files.
using TCompressProgressEvent =
    std::function<void(platform::TObject* sender, std::int64_t done, std::int64_t total)>;
// Bytes of the entry being extracted written so far.
using TDecompressProgressEvent =
    std::function<void(platform::TObject* sender, const std::string& fileName,
                       std::int64_t fileSize, std::int64_t written)>;
// Asked before an extracted file replaces an existing one; overwrite starts true.
using TOverWriteFileEvent =
    std::function<void(platform::TObject* sender, const std::string& fileName, bool& overwrite)>;

// A Microsoft cabinet archive (libgcab underneath): compresses the entries of CABFileContents into
// CABFile, lists an archive's entries, and extracts them into TargetPath.
//
// libgcab writes no LZX, so typLZX refuses to compress ("Unknown compression type"); archives
// made elsewhere with LZX list and extract. The whole archive is one folder of compressed data,
// read from its start for every extraction: extract many entries with one ExtractSelected.
class TCABFile : public platform::TComponent {
public:
    explicit TCABFile(platform::TComponent* owner = nullptr) : TComponent(owner) {}

    TCABFileContents& CABFileContents() { return contents_; }
    const TCABFileContents& CABFileContents() const { return contents_; }
    const std::string& CABFile() const { return cabFile_; }
    void SetCABFile(const std::string& path) { cabFile_ = path; }
    TCompressionType CompressionType() const { return compressionType_; }
    void SetCompressionType(TCompressionType type) { compressionType_ = type; }
    TLZXMemory LZXMemory() const { return lzxMemory_; }
    void SetLZXMemory(TLZXMemory memory) { lzxMemory_ = memory; }
    // Extracted files land here; empty means the current folder.
    const std::string& TargetPath() const { return targetPath_; }
    void SetTargetPath(const std::string& path) { targetPath_ = path; }

    // Fires as each file is taken in and once at the end. An exception the handler raises
    // stops the compression and passes out of Compress.
    TCompressProgressEvent OnCompressProgress;
    // Fires as an entry begins (written 0) and once it is written whole.
    TDecompressProgressEvent OnDecompressProgress;
    TOverWriteFileEvent OnOverWriteFile;

    // Writes CABFile from every entry, each stored under StoredName(RelPath, its file name) with
    // its local modification time. The archive is written under a temporary name beside CABFile
    // and takes CABFile's place only once it is complete and on disk, so a failure leaves an
    // existing archive of that name as it was. Failures raise ECABFileError; sources of more
    // than 65535 * 32 KiB (just under 2 GiB) together, more than one archive holds, are refused
    // as "Failure compressing data".
    bool Compress();
    // Empties CABFileContents and fills it with the archive's entries (stored name, size, date).
    // False when CABFile is missing or no cabinet.
    bool ListContents();
    // Extracts the entry of that name (compared without regard to case) into TargetPath. False
    // when there is none, its name leads outside TargetPath, or the archive is damaged.
    bool ExtractFile(const std::string& name);
    // Extracts every entry of CABFileContents whose Selected flag is set, in one pass through
    // the archive. False when a selected entry's name leads outside TargetPath or the archive
    // is damaged (entries written before the damage stay).
    bool ExtractSelected();

private:
    // Extracts the entries wanted; the number written, nothing on failure.
    std::optional<std::size_t> Extract(const std::function<bool(const std::string&)>& wanted);

    TCABFileContents contents_;
    std::string cabFile_;
    TCompressionType compressionType_ = TCompressionType::typMSZIP;
    TLZXMemory lzxMemory_ = TLZXMemory::lzxLowest;
    std::string targetPath_;
};

}  // namespace koralind::app::backup
