#pragma once

#include <cstdint>
#include <string>

#include "platform/posix_file.h"
#include "platform/stream.h"

namespace koralind::platform {

// Open modes of TFileStream, the platform's values: an access mode or'ed with a share mode, or
// fmCreate alone (create or truncate, for reading and writing, exclusively).
inline constexpr std::uint16_t fmCreate = 0xFFFF;
inline constexpr std::uint16_t fmOpenRead = 0x0000;
inline constexpr std::uint16_t fmOpenWrite = 0x0001;
inline constexpr std::uint16_t fmOpenReadWrite = 0x0002;
inline constexpr std::uint16_t fmShareCompat = 0x0000;
inline constexpr std::uint16_t fmShareExclusive = 0x0010;
inline constexpr std::uint16_t fmShareDenyWrite = 0x0020;
inline constexpr std::uint16_t fmShareDenyRead = 0x0030;
inline constexpr std::uint16_t fmShareDenyNone = 0x0040;

// A stream over a file. Windows share modes map onto the share byte of PosixFile: compatibility
// and exclusive modes (which Windows opens with no sharing) take it exclusively, the deny modes
// and fmShareDenyNone shared. A write to a file opened for reading moves nothing, so
// WriteBuffer raises "Stream write error"; a failing read or write of the system raises
// EReadError or EWriteError.
class TFileStream : public TStream {
public:
    // Raises EFCreateError "Cannot create file <name>" or EFOpenError "Cannot open file <name>".
    TFileStream(const std::string& fileName, std::uint16_t mode);

    static const TClassInfo& StaticClassInfo();
    const TClassInfo& ClassInfo() const override { return StaticClassInfo(); }

    std::size_t Read(void* buffer, std::size_t count) override;
    std::size_t Write(const void* buffer, std::size_t count) override;
    std::size_t Seek(std::int64_t offset, TSeekOrigin origin) override;
    std::size_t Size() override;
    void SetSize(std::size_t size);

    const std::string& FileName() const { return fileName_; }

private:
    std::string fileName_;
    PosixFile file_;
    bool writable_ = false;
};

}  // namespace koralind::platform
