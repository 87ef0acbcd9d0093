#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/stream.h"

namespace koralind::script {

// The system unit's helpers that scripts may call: rectangles and points, GUIDs, text, string
// lists (texts of lines) and length-prefixed values in streams.

struct TRect {
    std::int32_t Left = 0;
    std::int32_t Top = 0;
    std::int32_t Right = 0;
    std::int32_t Bottom = 0;
};

struct TPoint {
    std::int32_t x = 0;
    std::int32_t y = 0;
};

struct TGUID {
    std::uint32_t D1 = 0;
    std::uint16_t D2 = 0;
    std::uint16_t D3 = 0;
    std::array<std::uint8_t, 8> D4{};
};

// Horizontal and vertical alignments of AlignRectByRect (haNone.. and vaNone..; the vertical
// "left" is the top, "right" the bottom).
enum class TAlignment : std::int32_t { None, Left, Center, Right };

std::int32_t RectWidth(const TRect& rect);
std::int32_t RectHeight(const TRect& rect);
// "Left,Top,Right,Bottom" and "x,y".
std::string RectToStr(const TRect& rect);
std::string PointToStr(const TPoint& point);
// rect moved (its size kept) to the alignment within base.
TRect AlignRectByRect(const TRect& rect, const TRect& base, TAlignment horizontal,
                      TAlignment vertical);
// rect moved (its size kept) as little as possible to lie within bounds; a rect larger than bounds
// keeps its left or top edge on bounds.
TRect CorrectRectByRect(const TRect& rect, const TRect& bounds);

TGUID CreateNewGUID();
// "{D1-D2-D3-D4[0..1]-D4[2..7]}" in upper-case hexadecimal.
std::string GUIDToString(const TGUID& guid);
// Raises EScriptError "'<text>' is not a valid GUID value" for anything but that form.
TGUID StringToGUID(std::string_view text);

// The first, respectively every, occurrence of from replaced by to; an empty from changes
// nothing.
std::string Replace(std::string_view text, std::string_view from, std::string_view to);
std::string ReplaceAllOccur(std::string_view text, std::string_view from, std::string_view to);
std::string StringOfSpace(std::int32_t count);
// Characters of separators taken off the ends (both, the left, the right).
std::string TrimSeparators(std::string_view text, std::string_view separators);
std::string TrimSeparatorsLeft(std::string_view text, std::string_view separators);
std::string TrimSeparatorsRight(std::string_view text, std::string_view separators);
// "True", "Yes", "On" and "1" (without regard to case, blanks ignored) are true.
bool StrToBoolean(std::string_view text);
// The index-th (1-based) word between delimiters; empty beyond the last.
std::string GetWord(std::string_view text, std::int32_t index, std::string_view delimiters);
// Only letters, digits and "_".
std::string RemoveNonIdentChars(std::string_view text);
// Runs of "/" (or "\") made one.
std::string RemoveExtraSlash(std::string_view path);
// The file name without folder and extension.
std::string ExtractOnlyName(std::string_view path);
// The path with its file name (folder kept) replaced by name.
std::string ChangeFileName(std::string_view path, std::string_view name);
std::int32_t CurrentYear();
std::int32_t MaxIntValue(std::int32_t a, std::int32_t b);
// The lines sorted (byte order) without duplicates.
std::vector<std::string> SortAndRemoveDups(std::vector<std::string> lines);

// A 32-bit little-endian length and the bytes; reading raises "Stream read error" when the
// stream ends early.
void QXWriteStrWithLenToStream(platform::TStream& stream, std::string_view text);
std::string QXReadStrWithLenFromStream(platform::TStream& stream);
// One length byte (at most 255 bytes written) and the bytes.
void WriteShortStr(platform::TStream& stream, std::string_view text);
void WriteInt(platform::TStream& stream, std::int32_t value);
void WriteWord(platform::TStream& stream, std::uint16_t value);

}  // namespace koralind::script
