// The compiled-script stream of a scripter.
//
//   offset  size     content
//   0       8        the ASCII signature "QXsc3.11"
//   8       1        value type of the used-unit list in the component-stream format:
//                    6 (short string) when the text is at most 255 bytes, else 12 (long string)
//   9       1 or 4   the text's length n: one byte, or four bytes little-endian
//   ...     n        the used-unit names, each followed by CR LF
//   ...     rest     the runner's compiled image (its own format)

#include <array>
#include <cstring>

#include "platform/file_stream.h"
#include "script/script_error.h"
#include "script/scripter/run_info.h"
#include "script/scripter/script_files.h"
#include "script/scripter/scripter.h"

namespace koralind::script {
namespace {

// Eight separate characters with no terminating zero, so size() is exactly the number of bytes
// written and compared.
constexpr std::array<char, 8> kSignature = {'Q', 'X', 's', 'c', '3', '.', '1', '1'};
constexpr std::uint8_t kShortStringType = 6;
constexpr std::uint8_t kLongStringType = 12;
constexpr std::size_t kShortStringMax = 255;

[[noreturn]] void InvalidFormat() {
    throw EScriptError("Invalid stream format");
}

// The type byte goes first because it tells ReadStringValue how wide the length is. A text of 255
// bytes gets the header 6, 255; one of 256 bytes gets 12, 0, 1, 0, 0. An empty text is written as
// just 6, 0.
void WriteStringValue(platform::TStream& stream, const std::string& text) {
    if (text.size() <= kShortStringMax) {
        std::uint8_t header[2] = {kShortStringType, static_cast<std::uint8_t>(text.size())};
        stream.WriteBuffer(header, sizeof header);
    } else {
        auto size = static_cast<std::uint32_t>(text.size());
        std::uint8_t header[5] = {
            kLongStringType, static_cast<std::uint8_t>(size), static_cast<std::uint8_t>(size >> 8),
            static_cast<std::uint8_t>(size >> 16), static_cast<std::uint8_t>(size >> 24)};
        stream.WriteBuffer(header, sizeof header);
    }
    if (!text.empty()) stream.WriteBuffer(text.data(), text.size());
}

std::string ReadStringValue(platform::TStream& stream) {
    std::uint8_t type = 0;
    if (stream.Read(&type, 1) != 1) InvalidFormat();
    std::size_t size = 0;
    if (type == kShortStringType) {
        std::uint8_t length = 0;
        if (stream.Read(&length, 1) != 1) InvalidFormat();
        size = length;
    } else if (type == kLongStringType) {
        std::uint8_t length[4] = {};
        if (stream.Read(length, 4) != 4) InvalidFormat();
        // The top byte is widened before its shift, because a uint8_t promotes to int and 0x80 <<
        // 24 does not fit a 32-bit int. The bytes 44, 1, 0, 0 give 44 + 256 = 300.
        size = length[0] | length[1] << 8 | length[2] << 16 |
               static_cast<std::size_t>(length[3]) << 24;
    } else {
        InvalidFormat();
    }
    std::string text(size, '\0');
    if (size != 0 && stream.Read(text.data(), size) != size) InvalidFormat();
    return text;
}

}  // namespace

void TQXScripter::SaveCompiledScriptToStream(platform::TStream& stream) {
    if (scriptChanged_) Stop();
    // When there is no compiled result the stream gets no bytes at all, not even the signature,
    // and the caller is not told by a return value.
    if (!CompileScript() || runInfo_ == nullptr) return;
    stream.WriteBuffer(kSignature.data(), kSignature.size());
    std::string units;
    for (const std::string& name : usedUnitNames_) units += name + "\r\n";
    WriteStringValue(stream, units);
    runInfo_->Runner->SaveToStream(stream);
}

// The signature and the unit list are read before Stop(), so a stream that fails there leaves the
// current run and its unit names as they were.
void TQXScripter::LoadCompiledScriptFromStream(platform::TStream& stream) {
    std::array<char, 8> signature{};
    if (stream.Read(signature.data(), signature.size()) != signature.size() ||
        signature != kSignature) {
        InvalidFormat();
    }
    std::vector<std::string> units = SplitLines(ReadStringValue(stream));
    Stop();
    usedUnitNames_ = std::move(units);
    scriptChanged_ = false;
    // While this pointer is set, LoadUsedUnits keeps the names just read instead of scanning the
    // script text. The stream now stands at the first byte of the runner's image.
    compiledImage_ = &stream;
    // The pointer has to be cleared on both ways out, as the stream belongs to the caller and may
    // be gone after the return.
    try {
        CompileScript();
    } catch (...) {
        compiledImage_ = nullptr;
        throw;
    }
    compiledImage_ = nullptr;
}

void TQXScripter::SaveCompiledScriptToFile(const std::string& fileName) {
    platform::TFileStream file(fileName, platform::fmCreate);
    SaveCompiledScriptToStream(file);
}

void TQXScripter::LoadCompiledScriptFromFile(const std::string& fileName) {
    platform::TFileStream file(fileName, platform::fmOpenRead | platform::fmShareDenyWrite);
    LoadCompiledScriptFromStream(file);
}

}  // namespace koralind::script
