#pragma once

#include <stdexcept>
#include <string>

namespace koralind::app::backup {

// The codes of a failed compression, as the cabinet format's compressors number them.
enum class TCABErrorCode {
    NoError = 0,
    OpenFile = 1,
    ReadFile = 2,
    OutOfMemory = 3,
    TemporaryFile = 4,
    UnknownCompressionType = 5,
    CreateCabinet = 6,
    UserAbort = 7,
    CompressData = 8,
};

// The text of a compression error code; "Unknown error" for a code outside 0 .. 8.
std::string CABErrorText(int code);

// A compression that failed, with its code and that code's text as message.
class ECABFileError : public std::runtime_error {
public:
    explicit ECABFileError(TCABErrorCode code)
        : std::runtime_error(CABErrorText(static_cast<int>(code))), code_(code) {}

    TCABErrorCode Code() const { return code_; }

private:
    TCABErrorCode code_;
};

}  // namespace koralind::app::backup
