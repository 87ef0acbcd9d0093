/*
 * Provides free functions for rectangles, GUIDs, text, file paths and binary streams. They work on
 * their arguments alone, except that CreateNewGUID keeps a random generator per thread and
 * CurrentYear reads the clock. The stream routines share one layout, with integers stored low byte
 * first, so the length prefix written by QXWriteStrWithLenToStream through WriteInt must stay in
 * step with the decoding in QXReadStrWithLenFromStream.
 */
#include "script/bindings/system_routines.h"

#include <algorithm>
#include <cctype>
#include <chrono>
#include <cstdio>
#include <random>

#include "platform/text_compare.h"
#include "script/script_error.h"
#include "script/scripter/script_files.h"

namespace koralind::script {

namespace {

// Works on one axis, so AlignRectByRect calls it once for left and once for top. None returns
// start unchanged.
std::int32_t Aligned(std::int32_t start, std::int32_t size, std::int32_t baseStart,
                     std::int32_t baseEnd, TAlignment alignment) {
    switch (alignment) {
        case TAlignment::Left:
            return baseStart;
        case TAlignment::Center:
            // Integer division drops the half: size 31 in 0..100 starts at 69 / 2 = 34. A size
            // larger than the base gives a negative offset, so the overhang is split over both
            // sides.
            return baseStart + (baseEnd - baseStart - size) / 2;
        case TAlignment::Right:
            return baseEnd - size;
        case TAlignment::None:
            break;
    }
    return start;
}

std::int32_t Corrected(std::int32_t start, std::int32_t size, std::int32_t low, std::int32_t high) {
    if (start + size > high) start = high - size;
    if (start < low) start = low;
    return start;
}

// Returns -1 for a character that is no hex digit, which StringToGUID takes as its sign to fail.
int HexValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// Index just past the last slash of either kind, or 0 without one. For a path ending in a slash it
// equals the path's length.
std::size_t NameStart(std::string_view path) {
    std::size_t slash = path.find_last_of("/\\");
    return slash == std::string_view::npos ? 0 : slash + 1;
}

}  // namespace

std::int32_t RectWidth(const TRect& rect) {
    return rect.Right - rect.Left;
}

std::int32_t RectHeight(const TRect& rect) {
    return rect.Bottom - rect.Top;
}

std::string RectToStr(const TRect& rect) {
    return std::to_string(rect.Left) + "," + std::to_string(rect.Top) + "," +
           std::to_string(rect.Right) + "," + std::to_string(rect.Bottom);
}

std::string PointToStr(const TPoint& point) {
    return std::to_string(point.x) + "," + std::to_string(point.y);
}

// Moves the rectangle without resizing it: right and bottom are rebuilt from the new corner and
// the old size. For the vertical axis, Left means top and Right means bottom.
TRect AlignRectByRect(const TRect& rect, const TRect& base, TAlignment horizontal,
                      TAlignment vertical) {
    std::int32_t width = RectWidth(rect);
    std::int32_t height = RectHeight(rect);
    std::int32_t left = Aligned(rect.Left, width, base.Left, base.Right, horizontal);
    std::int32_t top = Aligned(rect.Top, height, base.Top, base.Bottom, vertical);
    return {left, top, left + width, top + height};
}

// Shifts the rectangle into bounds but never shrinks it; one that is too large lines up with the
// left or top edge and sticks out at the other side.
TRect CorrectRectByRect(const TRect& rect, const TRect& bounds) {
    std::int32_t width = RectWidth(rect);
    std::int32_t height = RectHeight(rect);
    std::int32_t left = Corrected(rect.Left, width, bounds.Left, bounds.Right);
    std::int32_t top = Corrected(rect.Top, height, bounds.Top, bounds.Bottom);
    return {left, top, left + width, top + height};
}

TGUID CreateNewGUID() {
    // One generator per thread, seeded on that thread's first call, so no lock is needed.
    static thread_local std::mt19937_64 generator{std::random_device{}()};
    TGUID guid;
    std::uint64_t high = generator();
    std::uint64_t low = generator();
    guid.D1 = static_cast<std::uint32_t>(high >> 32);
    guid.D2 = static_cast<std::uint16_t>(high >> 16);
    guid.D3 = static_cast<std::uint16_t>((high & 0x0FFF) | 0x4000);  // version 4
    // Takes the bytes of low from the highest down: i = 0 shifts by 56, i = 7 by 0.
    for (int i = 0; i < 8; ++i) guid.D4[i] = static_cast<std::uint8_t>(low >> (56 - 8 * i));
    guid.D4[0] = static_cast<std::uint8_t>((guid.D4[0] & 0x3F) | 0x80);  // RFC 4122 variant
    return guid;
}

std::string GUIDToString(const TGUID& guid) {
    // Room for the 38 characters of the braced form and the closing null.
    char text[39];
    std::snprintf(text, sizeof text, "{%08X-%04X-%04X-%02X%02X-%02X%02X%02X%02X%02X%02X}",
                  static_cast<unsigned>(guid.D1), guid.D2, guid.D3, guid.D4[0], guid.D4[1],
                  guid.D4[2], guid.D4[3], guid.D4[4], guid.D4[5], guid.D4[6], guid.D4[7]);
    return text;
}

TGUID StringToGUID(std::string_view text) {
    // Always throws; the TGUID return type only lets callers write "return fail()".
    auto fail = [&]() -> TGUID {
        throw EScriptError("'" + std::string(text) + "' is not a valid GUID value");
    };
    // The text must match this shape exactly, braces and dashes included, with no blanks around
    // it. Hex digits may be in either case.
    constexpr std::string_view pattern = "{XXXXXXXX-XXXX-XXXX-XXXX-XXXXXXXXXXXX}";
    if (text.size() != pattern.size()) return fail();
    std::vector<int> nibbles;
    for (std::size_t i = 0; i < pattern.size(); ++i) {
        if (pattern[i] != 'X') {
            if (text[i] != pattern[i]) return fail();
            continue;
        }
        int value = HexValue(text[i]);
        if (value < 0) return fail();
        nibbles.push_back(value);
    }
    // Joins count digits from position from, highest first: "1A" gives 1 * 16 + 10 = 26. The 32
    // digits split into 8 for D1, 4 each for D2 and D3, and 16 for D4.
    auto take = [&](std::size_t from, std::size_t count) {
        std::uint64_t value = 0;
        for (std::size_t i = 0; i < count; ++i)
            value = value << 4 | static_cast<unsigned>(nibbles[from + i]);
        return value;
    };
    TGUID guid;
    guid.D1 = static_cast<std::uint32_t>(take(0, 8));
    guid.D2 = static_cast<std::uint16_t>(take(8, 4));
    guid.D3 = static_cast<std::uint16_t>(take(12, 4));
    for (std::size_t i = 0; i < 8; ++i) guid.D4[i] = static_cast<std::uint8_t>(take(16 + 2 * i, 2));
    return guid;
}

// Replaces the first occurrence only. An empty from returns the text as it is, since find would
// match it at 0 and insert to there.
std::string Replace(std::string_view text, std::string_view from, std::string_view to) {
    std::string result(text);
    if (from.empty()) return result;
    std::size_t at = result.find(from);
    if (at != std::string::npos) result.replace(at, from.size(), to);
    return result;
}

// Without the check for an empty from, the loop would match at the same place forever. Replaced
// text is not searched again: "aaa" with "aa" to "a" gives "aa".
std::string ReplaceAllOccur(std::string_view text, std::string_view from, std::string_view to) {
    if (from.empty()) return std::string(text);
    std::string result;
    std::size_t start = 0;
    for (std::size_t at = text.find(from); at != std::string_view::npos;
         at = text.find(from, start)) {
        result.append(text.substr(start, at - start)).append(to);
        start = at + from.size();
    }
    result.append(text.substr(start));
    return result;
}

// A negative count gives an empty string instead of turning into a huge size.
std::string StringOfSpace(std::int32_t count) {
    return std::string(count > 0 ? static_cast<std::size_t>(count) : 0, ' ');
}

// Treats separators as a set of characters, not as one string; text made up of them alone becomes
// empty.
std::string TrimSeparatorsLeft(std::string_view text, std::string_view separators) {
    std::size_t start = text.find_first_not_of(separators);
    return start == std::string_view::npos ? std::string() : std::string(text.substr(start));
}

std::string TrimSeparatorsRight(std::string_view text, std::string_view separators) {
    std::size_t end = text.find_last_not_of(separators);
    return end == std::string_view::npos ? std::string() : std::string(text.substr(0, end + 1));
}

std::string TrimSeparators(std::string_view text, std::string_view separators) {
    return TrimSeparatorsRight(TrimSeparatorsLeft(text, separators), separators);
}

// Unknown or empty text is false, not an error: " yes " is true, "2" is false.
bool StrToBoolean(std::string_view text) {
    std::string trimmed = TrimSeparators(text, " \t");
    for (const char* yes : {"True", "Yes", "On", "1"}) {
        if (platform::SameText(trimmed, yes)) return true;
    }
    return false;
}

// Words count from 1, and a run of delimiters separates only once: in "a,,b" word 2 is "b". An
// index below 1 or past the last word gives an empty string.
std::string GetWord(std::string_view text, std::int32_t index, std::string_view delimiters) {
    std::int32_t current = 0;
    std::size_t pos = 0;
    while (pos < text.size()) {
        std::size_t start = text.find_first_not_of(delimiters, pos);
        if (start == std::string_view::npos) break;
        std::size_t end = text.find_first_of(delimiters, start);
        if (end == std::string_view::npos) end = text.size();
        if (++current == index) return std::string(text.substr(start, end - start));
        pos = end;
    }
    return {};
}

std::string RemoveNonIdentChars(std::string_view text) {
    std::string result;
    for (char c : text) {
        // The cast is needed because isalnum has undefined behavior for negative char values.
        if (std::isalnum(static_cast<unsigned char>(c)) || c == '_') result += c;
    }
    return result;
}

// Keeps the first slash of each run, whichever kind it is: "a//b/\c" becomes "a/b/c".
std::string RemoveExtraSlash(std::string_view path) {
    std::string result;
    for (char c : path) {
        bool slash = c == '/' || c == '\\';
        if (slash && !result.empty() && (result.back() == '/' || result.back() == '\\')) continue;
        result += c;
    }
    return result;
}

std::string ExtractOnlyName(std::string_view path) {
    return ExtractFileNameOnly(path);
}

// Replaces the extension along with the name: "dir/a.txt" with "b" gives "dir/b".
std::string ChangeFileName(std::string_view path, std::string_view name) {
    return std::string(path.substr(0, NameStart(path))) + std::string(name);
}

std::int32_t CurrentYear() {
    // system_clock counts in UTC, so near New Year the result can differ from the local year.
    auto today = std::chrono::floor<std::chrono::days>(std::chrono::system_clock::now());
    return static_cast<std::int32_t>(std::chrono::year_month_day(today).year());
}

std::int32_t MaxIntValue(std::int32_t a, std::int32_t b) {
    return std::max(a, b);
}

// Sorting comes first because unique drops only neighboring duplicates. The comparison minds case,
// so "A" and "a" both stay.
std::vector<std::string> SortAndRemoveDups(std::vector<std::string> lines) {
    std::sort(lines.begin(), lines.end());
    lines.erase(std::unique(lines.begin(), lines.end()), lines.end());
    return lines;
}

void QXWriteStrWithLenToStream(platform::TStream& stream, std::string_view text) {
    WriteInt(stream, static_cast<std::int32_t>(text.size()));
    if (!text.empty()) stream.WriteBuffer(text.data(), text.size());
}

std::string QXReadStrWithLenFromStream(platform::TStream& stream) {
    std::uint8_t length[4] = {};
    stream.ReadBuffer(length, 4);
    // The top byte is widened to unsigned before its shift, which could otherwise run into the
    // sign bit of int.
    std::uint32_t size =
        length[0] | length[1] << 8 | length[2] << 16 | static_cast<std::uint32_t>(length[3]) << 24;
    // Checks the length against the bytes left before allocating, so a damaged prefix raises
    // EReadError instead of asking for a huge string.
    if (size > stream.Size() - stream.Position()) throw platform::EReadError();
    std::string text(size, '\0');
    if (size != 0) stream.ReadBuffer(text.data(), size);
    return text;
}

// The length takes one byte, so longer text is cut: 300 bytes are stored as 255 and the first 255
// bytes.
void WriteShortStr(platform::TStream& stream, std::string_view text) {
    auto length = static_cast<std::uint8_t>(std::min<std::size_t>(text.size(), 255));
    stream.WriteBuffer(&length, 1);
    if (length != 0) stream.WriteBuffer(text.data(), length);
}

// Shifting out single bytes makes the layout independent of the host's byte order: 258 is written
// as 02 01 00 00, and -1 as four FF bytes.
void WriteInt(platform::TStream& stream, std::int32_t value) {
    auto bits = static_cast<std::uint32_t>(value);
    std::uint8_t bytes[4] = {static_cast<std::uint8_t>(bits), static_cast<std::uint8_t>(bits >> 8),
                             static_cast<std::uint8_t>(bits >> 16),
                             static_cast<std::uint8_t>(bits >> 24)};
    stream.WriteBuffer(bytes, 4);
}

// Two bytes, low one first: 0x1234 is written as 34 12.
void WriteWord(platform::TStream& stream, std::uint16_t value) {
    std::uint8_t bytes[2] = {static_cast<std::uint8_t>(value),
                             static_cast<std::uint8_t>(value >> 8)};
    stream.WriteBuffer(bytes, 2);
}

}  // namespace koralind::script
