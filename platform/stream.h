#pragma once

#include <cstddef>
#include <cstdint>
#include <stdexcept>

#include "platform/object.h"

namespace koralind::platform {

// Stream failures: the platform's "Stream read error", "Stream write error", "Cannot create file
// %s", "Cannot open file %s".
class EStreamError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};
class EReadError : public EStreamError {
public:
    EReadError();
};
class EWriteError : public EStreamError {
public:
    EWriteError();
};
class EFCreateError : public EStreamError {
public:
    using EStreamError::EStreamError;
};
class EFOpenError : public EStreamError {
public:
    using EStreamError::EStreamError;
};

// Seek origins in the platform's ordinal order: 0 from the start, 1 from the position, 2 from
// the end.
enum class TSeekOrigin { soBeginning, soCurrent, soEnd };

// A sequence of bytes with a position. Read and Write move at most count bytes and return how
// many they moved; ReadBuffer and WriteBuffer insist on all of them.
class TStream : public TObject {
public:
    static const TClassInfo& StaticClassInfo();
    const TClassInfo& ClassInfo() const override { return StaticClassInfo(); }

    virtual std::size_t Read(void* buffer, std::size_t count) = 0;
    virtual std::size_t Write(const void* buffer, std::size_t count) = 0;
    // The new position. A position before the start raises EStreamError.
    virtual std::size_t Seek(std::int64_t offset, TSeekOrigin origin) = 0;

    std::size_t Position() { return Seek(0, TSeekOrigin::soCurrent); }
    void SetPosition(std::size_t position);
    // Found by seeking to the end and back; streams that know it override.
    virtual std::size_t Size();

    // Raise EReadError / EWriteError when fewer than count bytes move.
    void ReadBuffer(void* buffer, std::size_t count);
    void WriteBuffer(const void* buffer, std::size_t count);
    // Copies count bytes from source's position; count 0 copies the whole source from its start.
    // Returns the bytes copied.
    std::size_t CopyFrom(TStream& source, std::size_t count);

protected:
    // The position that offset from origin gives, for streams that keep their own; raises
    // EStreamError before the start.
    static std::size_t SeekTarget(std::size_t position, std::size_t size, std::int64_t offset,
                                  TSeekOrigin origin);
};

}  // namespace koralind::platform
