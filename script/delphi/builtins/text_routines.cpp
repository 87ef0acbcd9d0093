// Copy, Delete, Insert, Pos, Length and SetLength. All six count characters of UTF-8 (a byte
// that begins no valid character counts as one), so that a position Pos gives is one Copy and
// Delete understand on accented text too.

#include <algorithm>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "script/delphi/builtins/delphi_builtins.h"
#include "script/delphi/delphi_runner.h"
#include "script/registry.h"

namespace koralind::script::delphi {

namespace {

// The byte length of the character that starts at text[at].
std::size_t CharLength(std::string_view text, std::size_t at) {
    const auto lead = static_cast<unsigned char>(text[at]);
    std::size_t length = 1;
    if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4;
    }
    if (at + length > text.size()) return 1;
    for (std::size_t k = 1; k < length; ++k) {
        if ((static_cast<unsigned char>(text[at + k]) & 0xC0) != 0x80) return 1;
    }
    return length;
}

// The byte offset of every character start, and the text's size at the end.
std::vector<std::size_t> CharStarts(std::string_view text) {
    std::vector<std::size_t> starts;
    for (std::size_t at = 0; at < text.size(); at += CharLength(text, at)) starts.push_back(at);
    starts.push_back(text.size());
    return starts;
}

std::int32_t CharCount(std::string_view text) {
    return static_cast<std::int32_t>(CharStarts(text).size() - 1);
}

// The byte range of count characters from the 1-based index, clipped to the text.
std::pair<std::size_t, std::size_t> ByteRange(std::string_view text, std::int32_t index,
                                              std::int32_t count) {
    const std::vector<std::size_t> starts = CharStarts(text);
    const auto chars = static_cast<std::int64_t>(starts.size() - 1);
    const std::int64_t first = std::clamp<std::int64_t>(index, 1, chars + 1) - 1;
    const std::int64_t last = std::clamp<std::int64_t>(first + std::max(count, 0), first, chars);
    return {starts[static_cast<std::size_t>(first)], starts[static_cast<std::size_t>(last)]};
}

std::string Copy(std::string text, std::int32_t index, std::int32_t count) {
    if (index < 1) index = 1;
    const auto [from, to] = ByteRange(text, index, count);
    return text.substr(from, to - from);
}

void Delete(std::string& text, std::int32_t index, std::int32_t count) {
    if (index < 1 || index > CharCount(text) || count <= 0) return;
    const auto [from, to] = ByteRange(text, index, count);
    text.erase(from, to - from);
}

void Insert(std::string source, std::string& text, std::int32_t index) {
    const auto [at, unused] = ByteRange(text, std::max(index, 1), 0);
    (void)unused;
    text.insert(at, source);
}

std::int32_t Pos(std::string part, std::string text) {
    if (part.empty()) return 0;
    const std::size_t at = text.find(part);
    if (at == std::string::npos) return 0;
    return CharCount(std::string_view(text).substr(0, at)) + 1;
}

void SetLength(std::string& text, std::int32_t length) {
    const std::int32_t now = CharCount(text);
    if (length < now) {
        text.resize(ByteRange(text, 1, std::max(length, 0)).second);
    } else {
        text.append(static_cast<std::size_t>(length - now), '\0');
    }
}

}  // namespace

void RegisterTextRoutines() {
    const platform::TClassInfo& runner = TDelphiRunner::StaticClassInfo();
    RegisterRunnerProc(runner, "Copy", &Copy);
    RegisterRunnerProc(runner, "Delete", &Delete);
    RegisterRunnerProc(runner, "Insert", &Insert);
    RegisterRunnerProc(runner, "Pos", &Pos);
    RegisterRunnerProc(runner, "Length", [](std::string text) { return CharCount(text); });
    RegisterRunnerProc(runner, "SetLength", &SetLength);
}

}  // namespace koralind::script::delphi
