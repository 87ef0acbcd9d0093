// String routines of the run-time library. Positions and lengths count characters (code
// points of the UTF-8 text), as scripts expect of a string of letters.

#include <unicode/uchar.h>
#include <unicode/utf8.h>

#include <cstring>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/variant_array.h"
#include "script/vbscript/vbs_builtin_args.h"
#include "script/vbscript/vbs_text.h"

namespace koralind::script::vbscript {

namespace {

using platform::Variant;

// Calls each(c) for every character of text in turn; c is negative for bytes that are not UTF-8.
template <typename Each>
void ForEachChar(const std::string& text, Each each) {
    const auto* bytes = reinterpret_cast<const std::uint8_t*>(text.data());
    std::int32_t pos = 0;
    const auto size = static_cast<std::int32_t>(text.size());
    while (pos < size) {
        UChar32 c;
        // U8_NEXT moves pos past at least one byte even when the sequence is malformed, so the
        // loop ends on any input. It takes signed 32-bit offsets, hence the cast of the size.
        U8_NEXT(bytes, pos, size, c);
        each(c);
    }
}

// One element per character, so an index here is a character position and substr or find on the
// result counts as scripts do. A malformed sequence takes one place, as U+FFFD. The byte count
// reserved is an upper bound, since a character takes at least one byte.
std::u32string Chars(const std::string& text) {
    std::u32string chars;
    chars.reserve(text.size());
    ForEachChar(text, [&chars](UChar32 c) {
        chars.push_back(c < 0 ? 0xFFFD : static_cast<char32_t>(c));
    });
    return chars;
}

// The length of text's leading ASCII run, read eight bytes at a time: the texts scripts pass
// around in megabytes (memos) are mostly ASCII, and the checks below read every byte of them.
std::size_t AsciiPrefixLength(std::string_view text) {
    // A byte is ASCII when its top bit is clear; the mask tests that bit in all eight bytes of a
    // word at once.
    constexpr std::uint64_t kHighBits = 0x8080808080808080;
    std::size_t pos = 0;
    for (; pos + sizeof(std::uint64_t) <= text.size(); pos += sizeof(std::uint64_t)) {
        std::uint64_t word;
        // memcpy reads the word at any alignment, which a cast of the pointer would not allow.
        std::memcpy(&word, text.data() + pos, sizeof word);
        // Stops with pos still at the start of the word; the byte loop below then finds the exact
        // place. For "abcdefghijé" the first word passes, four bytes are left, too few for a word,
        // and the byte loop goes from 8 to 10.
        if ((word & kHighBits) != 0) break;
    }
    while (pos < text.size() && static_cast<unsigned char>(text[pos]) < 0x80) ++pos;
    return pos;
}

// Whether Chars reads every character of text as it is (none becomes U+FFFD).
bool IsValidUtf8(std::string_view text) {
    const auto* bytes = reinterpret_cast<const std::uint8_t*>(text.data());
    const auto size = static_cast<std::int32_t>(text.size());
    std::int32_t pos = 0;
    while (pos < size) {
        // Skips the ASCII run, then decodes a single character below, so the quick scan resumes
        // after each non-ASCII character.
        pos += static_cast<std::int32_t>(
            AsciiPrefixLength(text.substr(static_cast<std::size_t>(pos))));
        // Nothing is left to decode once the run reaches the end; without this U8_NEXT would read
        // past the text.
        if (pos == size) break;
        UChar32 c;
        U8_NEXT(bytes, pos, size, c);
        if (c < 0) return false;
    }
    return true;
}

// Appends one to four bytes. A surrogate or a value above 0x10FFFF has no UTF-8 form and appends
// nothing, so callers that need a character must check the code first, as ChrW does.
void AppendChar(std::string& out, char32_t c) {
    char buffer[4];
    std::int32_t length = 0;
    UBool error = false;
    U8_APPEND(reinterpret_cast<std::uint8_t*>(buffer), length, 4, static_cast<UChar32>(c), error);
    if (!error) out.append(buffer, static_cast<std::size_t>(length));
}

// The way back from Chars. The reserve is exact for ASCII; other characters make the string grow.
std::string Utf8(std::u32string_view chars) {
    std::string out;
    out.reserve(chars.size());
    for (char32_t c : chars) AppendChar(out, c);
    return out;
}

// In such a text byte offsets and character positions are the same, which is what lets Left,
// Right, Mid and InStr cut and search the bytes without building a character array.
bool IsAscii(std::string_view text) {
    return AsciiPrefixLength(text) == text.size();
}

std::int32_t CharCount(const std::string& text) {
    std::int32_t count = 0;
    for (char c : text) {
        // Bytes of the form 10xxxxxx continue a character and are not counted. "é" is C3 A9 and
        // counts once. For valid UTF-8 the result equals the size of Chars without allocating
        // anything.
        if ((static_cast<unsigned char>(c) & 0xC0) != 0x80) ++count;
    }
    return count;
}

// Per character, and only where the other case takes as many bytes.
std::string MapCase(const std::string& text, bool upper) {
    std::string out;
    out.reserve(text.size());
    for (char32_t c : Chars(text)) {
        const char32_t mapped = static_cast<char32_t>(upper ? u_toupper(static_cast<UChar32>(c))
                                                            : u_tolower(static_cast<UChar32>(c)));
        std::string a;
        std::string b;
        AppendChar(a, c);
        AppendChar(b, mapped);
        // Comparing the encoded sizes keeps a character whose other case is longer or shorter: "ı"
        // (two bytes) would become "I" (one byte) and so stays "ı", while "é" becomes "É", two
        // bytes each.
        out += a.size() == b.size() ? b : a;
    }
    return out;
}

// Simple case folding gives one character for one. A folded text therefore has the length of its
// source, and a position found in it is valid in the source too; Find, Replace and Split depend on
// this.
char32_t Fold(char32_t c) {
    return static_cast<char32_t>(u_foldCase(static_cast<UChar32>(c), U_FOLD_CASE_DEFAULT));
}

std::u32string FoldAll(std::u32string text) {
    for (char32_t& c : text) c = Fold(c);
    return text;
}

// vbBinaryCompare (0) or vbTextCompare (1).
bool TextCompare(BuiltinCall& call, std::size_t index) {
    const std::int32_t mode = IntegerOr(call, index, 0);
    // An omitted mode counts as 0. Mode 2 is accepted and compares as 0 does; any other value is
    // an error.
    Require(mode >= 0 && mode <= 2);
    return mode == 1;
}

Variant Len(BuiltinCall& call) {
    if (IsNullArg(call, 0)) return Variant::Null();
    return Variant(CharCount(Text(call, 0)));
}

Variant Left(BuiltinCall& call) {
    if (IsNullArg(call, 0)) return Variant::Null();
    const std::string text = Text(call, 0);
    const std::int32_t count = Integer(call, 1);
    Require(count >= 0);
    // substr shortens a count that runs past the end, so Left("abc", 10) gives "abc" and a count
    // of 0 an empty text.
    if (IsAscii(text)) return TextValue(text.substr(0, static_cast<std::size_t>(count)));
    return TextValue(
        Utf8(std::u32string_view(Chars(text)).substr(0, static_cast<std::size_t>(count))));
}

Variant Right(BuiltinCall& call) {
    if (IsNullArg(call, 0)) return Variant::Null();
    const std::string text = Text(call, 0);
    const auto count = static_cast<std::size_t>(Integer(call, 1));
    Require(Integer(call, 1) >= 0);
    // The count is compared first because size() - count is unsigned and would wrap round for a
    // count beyond the length. Right("hello", 3) cuts at 5 - 3 = 2 and gives "llo".
    if (IsAscii(text))
        return TextValue(count >= text.size() ? text : text.substr(text.size() - count));
    const std::u32string chars = Chars(text);
    return TextValue(count >= chars.size()
                         ? text
                         : Utf8(std::u32string_view(chars).substr(chars.size() - count)));
}

// The numbers of InStr, InStrRev and Mid (start, length, compare mode) are checked before a
// Null text makes the answer Null: a Null number is "Invalid use of Null", one out of range
// "Invalid procedure call or argument".
Variant Mid(BuiltinCall& call) {
    const std::int32_t start = Integer(call, 1);
    Require(start >= 1);
    // An omitted length becomes the largest one, which substr cuts to what is left of the text.
    const std::int32_t length = IntegerOr(call, 2, INT32_MAX);
    Require(length >= 0);
    if (IsNullArg(call, 0)) return Variant::Null();
    const std::string text = Text(call, 0);
    // Scripts count from 1, substr from 0. Mid("hello", 2, 3) cuts three characters from offset 1
    // and gives "ell".
    const auto from = static_cast<std::size_t>(start - 1);
    if (IsAscii(text)) {
        // A start past the end is an empty answer, not an error; substr itself would throw for an
        // offset beyond the size.
        if (from >= text.size()) return TextValue("");
        return TextValue(text.substr(from, static_cast<std::size_t>(length)));
    }
    const std::u32string chars = Chars(text);
    if (from >= chars.size()) return TextValue("");
    return TextValue(
        Utf8(std::u32string_view(chars).substr(from, static_cast<std::size_t>(length))));
}

Variant UCase(BuiltinCall& call) {
    if (IsNullArg(call, 0)) return Variant::Null();
    return TextValue(MapCase(Text(call, 0), true));
}

Variant LCase(BuiltinCall& call) {
    if (IsNullArg(call, 0)) return Variant::Null();
    return TextValue(MapCase(Text(call, 0), false));
}

// Shared by Trim, LTrim and RTrim. Only the space character is removed; tabs and line breaks stay.
// Working on bytes is enough, because the byte of a space never occurs inside a longer UTF-8
// character.
Variant Trimmed(BuiltinCall& call, bool front, bool back) {
    if (IsNullArg(call, 0)) return Variant::Null();
    const std::string text = Text(call, 0);
    std::size_t first = 0;
    std::size_t last = text.size();
    if (front) {
        while (first < last && text[first] == ' ') ++first;
    }
    // The front has moved first by now, and the bound last > first keeps the two ends from
    // crossing: a text of spaces alone ends with first equal to last and gives an empty text.
    if (back) {
        while (last > first && text[last - 1] == ' ') --last;
    }
    return TextValue(text.substr(first, last - first));
}

Variant Trim(BuiltinCall& call) {
    return Trimmed(call, true, true);
}
Variant LTrim(BuiltinCall& call) {
    return Trimmed(call, true, false);
}
Variant RTrim(BuiltinCall& call) {
    return Trimmed(call, false, true);
}

// 1-based position of what in text at or after start, 0 when absent.
std::int32_t Find(const std::u32string& text, const std::u32string& what, std::size_t start,
                  bool ignoreCase) {
    // start must be at least 1. The place just after the last character still counts, so an empty
    // what is found there: in "abc" a start of 4 gives 4, and a start of 5 gives 0.
    if (start > text.size() + 1) return 0;
    if (what.empty()) return static_cast<std::int32_t>(start);
    // Both sides are folded before the search, and the position is returned as it is, since
    // folding keeps lengths.
    const std::u32string hay = ignoreCase ? FoldAll(text) : text;
    const std::u32string needle = ignoreCase ? FoldAll(what) : what;
    const std::size_t at = hay.find(needle, start - 1);
    return at == std::u32string::npos ? 0 : static_cast<std::int32_t>(at + 1);
}

// InStr([start, ]string1, string2[, compare])
Variant InStr(BuiltinCall& call) {
    std::size_t first = 0;
    std::size_t start = 1;
    // Three arguments always mean that the first is the start; a compare mode can be given only
    // together with a start, as the fourth.
    if (call.args.size() >= 3) {
        const std::int32_t s = Integer(call, 0);
        Require(s >= 1);
        start = static_cast<std::size_t>(s);
        first = 1;
    }
    // The count is tested first, so the fourth argument is looked at only when there is one.
    const bool ignoreCase = call.args.size() == 4 && TextCompare(call, 3);
    if (IsNullArg(call, first) || IsNullArg(call, first + 1)) return Variant::Null();
    const std::string text = Text(call, first);
    const std::string what = Text(call, first + 1);
    // The same steps as Find, on the bytes; a change to the rules for start or an empty string2
    // has to be made in both places.
    if (!ignoreCase && IsAscii(text) && IsAscii(what)) {
        if (start > text.size() + 1) return Variant(0);
        if (what.empty()) return Variant(static_cast<std::int32_t>(start));
        const std::size_t at = text.find(what, start - 1);
        return Variant(at == std::string::npos ? 0 : static_cast<std::int32_t>(at + 1));
    }
    return Variant(Find(Chars(text), Chars(what), start, ignoreCase));
}

// InStrRev(string1, string2[, start[, compare]])
Variant InStrRev(BuiltinCall& call) {
    const std::int32_t start = IntegerOr(call, 2, -1);
    // -1 stands for the end of the text and is also what an omitted start becomes; 0 and other
    // negative numbers are errors.
    Require(start == -1 || start >= 1);
    const bool ignoreCase = TextCompare(call, 3);
    if (IsNullArg(call, 0) || IsNullArg(call, 1)) return Variant::Null();
    std::u32string text = Chars(Text(call, 0));
    std::u32string what = Chars(Text(call, 1));
    if (ignoreCase) {
        text = FoldAll(text);
        what = FoldAll(what);
    }
    // end is the last character a match may cover, counted from 1, so the whole match has to lie
    // within the first end characters.
    const std::size_t end = start == -1 ? text.size() : static_cast<std::size_t>(start);
    if (end > text.size()) return Variant(0);
    if (what.empty()) return Variant(static_cast<std::int32_t>(end));
    // Keeps the unsigned subtraction in the next step from wrapping round.
    if (what.size() > end) return Variant(0);
    // rfind takes the latest place a match may begin. InStrRev("abcabc", "bc", 5) allows offsets
    // up to 5 - 2 = 3, passes over the match at 4, finds the one at 1 and returns 2.
    const std::size_t at = text.rfind(what, end - what.size());
    return Variant(at == std::u32string::npos ? 0 : static_cast<std::int32_t>(at + 1));
}

// Replace on the bytes, for texts that are valid UTF-8: a whole character found in them can
// only start at a character's first byte, so the result is the one the characters give. first
// is where what is found first.
std::string ReplaceBytes(std::string_view text, std::string_view what, std::string_view with,
                         std::int32_t count, std::size_t first) {
    // The places found first, so the result is made in one block of its final size: a text of
    // megabytes grown as it goes is moved again at every doubling.
    std::vector<std::size_t> found;
    // what must not be empty, or the search would stay where it is. It goes on behind each match,
    // so matches do not overlap: "aa" is found once in "aaa". A negative count sets no limit.
    for (std::size_t at = first;
         at != std::string_view::npos && (count < 0 || std::cmp_less(found.size(), count));
         at = text.find(what, at + what.size())) {
        found.push_back(at);
    }
    std::string out;
    // The matches are disjoint parts of text, so the subtraction cannot go below zero, and it
    // comes before the addition. Replacing "-" by "--" in "a-b-c" reserves 5 - 2 + 4 = 7 bytes.
    out.reserve(text.size() - found.size() * what.size() + found.size() * with.size());
    std::size_t pos = 0;
    for (const std::size_t at : found) {
        out.append(text, pos, at - pos);
        out.append(with);
        pos = at + what.size();
    }
    out.append(text, pos);
    return out;
}

// The text argument at index, unchanged, as a routine's answer: a text argument is the
// call's own copy, handed on without copying it again.
Variant UnchangedText(BuiltinCall& call, std::size_t index, const std::string& text) {
    platform::Variant& argument = call.args[index];
    // The move empties the argument in call.args, so neither the caller nor anything after this
    // call may read it again. Arguments of other types, such as numbers or references, are
    // answered with a new text.
    if (argument.VarType() == platform::varOleStr) return std::move(argument);
    return TextValue(text);
}

// Replace(expression, find, replacewith[, start[, count[, compare]]]); the text before start is
// not part of the result.
Variant Replace(BuiltinCall& call) {
    if (IsNullArg(call, 0)) return Variant::Null();
    // The usual call, over the whole text and by binary compare, works on the bytes as they lie:
    // a report escaping a 10 MB memo made several copies of 40 MB for each Replace.
    const std::int32_t wholeCount = IntegerOr(call, 4, -1);
    // A start or count out of range fails this test and reaches the general way below, where
    // Require raises the error. TextCompare comes last and raises at once for a bad mode.
    if (IntegerOr(call, 3, 1) == 1 && wholeCount >= -1 && !TextCompare(call, 5)) {
        std::string textStorage;
        std::string whatStorage;
        std::string withStorage;
        // The storages are declared outside the call because the returned references may point
        // into them and are used until the end of the block.
        const std::string& text = TextInPlace(call, 0, textStorage);
        const std::string& what = TextInPlace(call, 1, whatStorage);
        const std::string& with = TextInPlace(call, 2, withStorage);
        // Chars would turn malformed bytes into U+FFFD, which the byte search does not do. Such
        // texts take the general way, so that they are changed in the same manner whatever the
        // other arguments are.
        if (IsValidUtf8(text) && IsValidUtf8(what) && IsValidUtf8(with)) {
            const std::size_t first =
                what.empty() || wholeCount == 0 ? std::string::npos : text.find(what);
            if (first == std::string::npos) return UnchangedText(call, 0, text);
            return TextValue(ReplaceBytes(text, what, with, wholeCount, first));
        }
    }
    const std::u32string text = Chars(Text(call, 0));
    const std::u32string what = Chars(Text(call, 1));
    const std::u32string with = Chars(Text(call, 2));
    const std::int32_t start = IntegerOr(call, 3, 1);
    const std::int32_t count = IntegerOr(call, 4, -1);
    Require(start >= 1 && count >= -1);
    const bool ignoreCase = TextCompare(call, 5);
    // Covers an empty expression as well: its size is 0, and a start of 1 is already past it.
    if (static_cast<std::size_t>(start) > text.size()) return TextValue("");
    // Everything from here on works on the part from start. Replace("abcabc", "a", "x", 2) works
    // on "bcabc" and gives "bcxbc".
    const std::u32string source = text.substr(static_cast<std::size_t>(start - 1));
    if (what.empty() || count == 0) return TextValue(Utf8(source));
    // hay is only searched; the pieces kept are copied from source, so letters outside the matches
    // keep their case. The offsets fit both because folding keeps the length.
    const std::u32string hay = ignoreCase ? FoldAll(source) : source;
    const std::u32string needle = ignoreCase ? FoldAll(what) : what;
    std::u32string out;
    std::size_t pos = 0;
    std::int32_t done = 0;
    while (count < 0 || done < count) {
        const std::size_t at = hay.find(needle, pos);
        if (at == std::u32string::npos) break;
        out.append(source, pos, at - pos);
        out += with;
        // The search continues behind the match in the source, so the inserted text is never
        // searched itself and a replacement that contains the needle does not loop.
        pos = at + needle.size();
        ++done;
    }
    out.append(source, pos, std::u32string::npos);
    return TextValue(Utf8(out));
}

// Texts that Space and String make are bounded, so that a script cannot take all memory with
// one call.
constexpr std::int32_t kMaxMadeText = 1 << 28;

// Takes 64 bits because a count of characters times up to four bytes each may not fit in 32. A
// size equal to the limit still passes. Call it before the text is allocated.
void RequireTextSize(std::int64_t bytes) {
    if (bytes > kMaxMadeText) RaiseRuntime(kErrOutOfStringSpace);
}

Variant Space(BuiltinCall& call) {
    const std::int32_t count = Integer(call, 0);
    Require(count >= 0);
    RequireTextSize(count);
    return TextValue(std::string(static_cast<std::size_t>(count), ' '));
}

// String(number, character): character is a code or a text whose first character is taken.
Variant StringOf(BuiltinCall& call) {
    const std::int32_t count = Integer(call, 0);
    Require(count >= 0);
    if (IsNullArg(call, 1)) return Variant::Null();
    const Variant c = Value(call, 1);
    std::string one;
    if (platform::VarIsStr(c)) {
        const std::u32string chars = Chars(c.StringValue());
        Require(!chars.empty());
        AppendChar(one, chars[0]);
    } else {
        // Only the low byte of a code is used: String(3, 321) takes 321 & 0xFF = 65 and gives
        // "AAA". Codes from 128 up become two UTF-8 bytes.
        AppendChar(one, static_cast<char32_t>(platform::VarToInteger(c) & 0xFF));
    }
    // The limit is on bytes, not characters: 200,000,000 times "é" is 400,000,000 bytes and is
    // refused, though the count alone is below the limit.
    RequireTextSize(static_cast<std::int64_t>(one.size()) * count);
    std::string out;
    out.reserve(one.size() * static_cast<std::size_t>(count));
    for (std::int32_t i = 0; i < count; ++i) out += one;
    return TextValue(std::move(out));
}

Variant StrComp(BuiltinCall& call) {
    if (IsNullArg(call, 0) || IsNullArg(call, 1)) return Variant::Null();
    std::u32string a = Chars(Text(call, 0));
    std::u32string b = Chars(Text(call, 1));
    if (TextCompare(call, 2)) {
        a = FoldAll(a);
        b = FoldAll(b);
    }
    // The order is that of the code points, after folding in text mode; no language's sorting
    // rules are applied. When one text begins with the other, the shorter comes first.
    const int order = a.compare(b);
    return Variant::FromSmallint(static_cast<std::int16_t>(order < 0 ? -1 : order > 0 ? 1 : 0));
}

Variant StrReverse(BuiltinCall& call) {
    // Turned round by characters, since reversing the bytes would break those of more than one
    // byte. A combining mark is a character of its own and ends up before its letter.
    std::u32string chars = Chars(Text(call, 0));
    std::u32string reversed(chars.rbegin(), chars.rend());
    return TextValue(Utf8(reversed));
}

// Also serves AscW. The whole code point is returned, so "€" gives 8364 under both names; an empty
// text is an error.
Variant Asc(BuiltinCall& call) {
    const std::u32string chars = Chars(Text(call, 0));
    Require(!chars.empty());
    return Variant(static_cast<std::int32_t>(chars[0]));
}

std::string CharText(std::int32_t code) {
    std::string out;
    AppendChar(out, static_cast<char32_t>(code));
    return out;
}

// Chr takes a character code of one byte (Latin-1 here).
Variant Chr(BuiltinCall& call) {
    const std::int32_t code = Integer(call, 0);
    // The code is taken as a code point, so Chr(233) is "é", stored as the two bytes C3 A9.
    Require(code >= 0 && code <= 0xFF);
    return TextValue(CharText(code));
}

Variant ChrW(BuiltinCall& call) {
    const std::int32_t code = Integer(call, 0);
    // Surrogates are refused because AppendChar would write nothing for them and the script would
    // get an empty text.
    Require(code >= 0 && code <= 0x10FFFF && (code < 0xD800 || code > 0xDFFF));
    return TextValue(CharText(code));
}

Variant StringArray(const std::vector<std::string>& parts) {
    // Arrays start at 0. With no parts the bounds are 0 to -1, which is an array without elements.
    Variant array = platform::VarArrayCreate({0, static_cast<std::int32_t>(parts.size()) - 1},
                                             platform::varVariant);
    for (std::size_t i = 0; i < parts.size(); ++i) {
        const std::int32_t at[1] = {static_cast<std::int32_t>(i)};
        array.ArrayValue().ElementRef(at) = TextValue(parts[i]);
    }
    return array;
}

// Split(expression[, delimiter[, count[, compare]]])
Variant Split(BuiltinCall& call) {
    const std::string text = Text(call, 0);
    const std::string delimiter = Given(call, 1) ? Text(call, 1) : " ";
    const std::int32_t count = IntegerOr(call, 2, -1);
    Require(count >= -1);
    const bool ignoreCase = TextCompare(call, 3);
    std::vector<std::string> parts;
    if (text.empty() || count == 0) return StringArray(parts);
    // An empty delimiter gives the whole text as one part. The loop below could not handle it, as
    // an empty needle is found at pos again and again.
    if (delimiter.empty()) {
        parts.push_back(text);
        return StringArray(parts);
    }
    const std::u32string chars = Chars(text);
    const std::u32string hay = ignoreCase ? FoldAll(chars) : chars;
    const std::u32string needle = ignoreCase ? FoldAll(Chars(delimiter)) : Chars(delimiter);
    std::size_t pos = 0;
    // One part is held back for the rest of the text. Split("a,b,c", ",", 2) cuts while there is
    // less than 1 part, giving "a" and then "b,c"; a count of 1 cuts nothing.
    while (count < 0 || static_cast<std::int32_t>(parts.size()) < count - 1) {
        const std::size_t at = hay.find(needle, pos);
        if (at == std::u32string::npos) break;
        parts.push_back(Utf8(std::u32string_view(chars).substr(pos, at - pos)));
        pos = at + needle.size();
    }
    // Added even when empty, so a delimiter at the end gives an empty last part: "a," becomes "a"
    // and "".
    parts.push_back(Utf8(std::u32string_view(chars).substr(pos)));
    return StringArray(parts);
}

// Gives a reference to the array's own elements, not a copy: it is good only while the argument
// holds that array. A missing argument or a value that is no array is a type mismatch, and an
// array of several dimensions a subscript error.
const std::vector<Variant>& ArrayElements(BuiltinCall& call, std::size_t index) {
    if (!Given(call, index) || !platform::VarIsArray(call.args[index]))
        RaiseRuntime(kErrTypeMismatch);
    const platform::VariantArray& array = platform::GetRefVariant(call.args[index]).ArrayValue();
    if (array.DimCount() != 1) RaiseRuntime(kErrSubscript);
    return array.Elements();
}

Variant Join(BuiltinCall& call) {
    const std::vector<Variant>& elements = ArrayElements(call, 0);
    const std::string delimiter = Given(call, 1) ? Text(call, 1) : " ";
    std::string out;
    for (std::size_t i = 0; i < elements.size(); ++i) {
        if (i > 0) out += delimiter;
        // An element that is an object is asked for its default value first; Filter below turns
        // its elements into text without that step.
        out += VbsText(call.interpreter.DefaultValue(elements[i]));
    }
    return TextValue(std::move(out));
}

// Filter(array, value[, include[, compare]])
Variant Filter(BuiltinCall& call) {
    const std::vector<Variant>& elements = ArrayElements(call, 0);
    const std::u32string match = Chars(Text(call, 1));
    const bool include = !Given(call, 2) || platform::VarToBoolean(NotNull(call, 2));
    const bool ignoreCase = TextCompare(call, 3);
    std::vector<std::string> kept;
    for (const Variant& element : elements) {
        const std::string text = VbsText(element);
        // An empty match is found at position 1 of any text, so it keeps every element when
        // include is true and none when it is false.
        const bool found = Find(Chars(text), match, 1, ignoreCase) > 0;
        // include chooses which side is kept: with "ap" and false, "apple" is dropped and "bar"
        // stays, in the order of the source array.
        if (found == include) kept.push_back(text);
    }
    return StringArray(kept);
}

bool IsEscapeSafe(char32_t c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '@' ||
           c == '*' || c == '_' || c == '+' || c == '-' || c == '.' || c == '/';
}

Variant Escape(BuiltinCall& call) {
    static constexpr char kHex[] = "0123456789ABCDEF";
    std::string out;
    // Works per character, not per byte: "é" becomes %E9 and "€" becomes %u20AC.
    for (char32_t c : Chars(Text(call, 0))) {
        if (IsEscapeSafe(c)) {
            out += static_cast<char>(c);
        } else if (c < 0x100) {
            out += '%';
            out += kHex[c >> 4];
            out += kHex[c & 15];
        } else {
            // The %u form has room for four hex digits, so a character above 0xFFFF is written as
            // the replacement character, %uFFFD.
            const char32_t unit = c > 0xFFFF ? 0xFFFD : c;
            out += "%u";
            for (int shift = 12; shift >= 0; shift -= 4) out += kHex[(unit >> shift) & 15];
        }
    }
    return TextValue(std::move(out));
}

int HexDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

Variant Unescape(BuiltinCall& call) {
    const std::string text = Text(call, 0);
    std::string out;
    for (std::size_t i = 0; i < text.size(); ++i) {
        // Reads exactly count hex digits at from. value may hold a partial number after a failure,
        // so it counts only when the result is true; each try sets it to 0 again.
        const auto digitsAt = [&](std::size_t from, std::size_t count, char32_t& value) {
            if (from + count > text.size()) return false;
            value = 0;
            for (std::size_t k = 0; k < count; ++k) {
                const int d = HexDigit(text[from + k]);
                if (d < 0) return false;
                value = value * 16 + static_cast<char32_t>(d);
            }
            return true;
        };
        char32_t value = 0;
        // The long form is tried first. If its digits are bad, the short form fails as well,
        // because "u" is no hex digit, and the "%" is copied as an ordinary character.
        if (text[i] == '%' && i + 1 < text.size() && text[i + 1] == 'u' &&
            digitsAt(i + 2, 4, value)) {
            AppendChar(out, value);
            // Five here and one from the loop's own step make the six characters of a sequence
            // such as %u20AC; the short form below adds two and one for its three.
            i += 5;
        } else if (text[i] == '%' && digitsAt(i + 1, 2, value)) {
            AppendChar(out, value);
            i += 2;
        } else {
            // Other bytes are copied singly and in order, so UTF-8 characters that stand unescaped
            // come through whole.
            out += text[i];
        }
    }
    return TextValue(std::move(out));
}

}  // namespace

// The two numbers are the fewest and the most arguments a routine takes. The routines read their
// required arguments without counting them, and InStr tells its forms apart by the count, so the
// numbers must follow any change to a routine.
void AddTextBuiltins(void (*add)(BuiltinInfo info)) {
    add({"Len", Len, 1, 1, {}});
    add({"Left", Left, 2, 2, {}});
    add({"Right", Right, 2, 2, {}});
    add({"Mid", Mid, 2, 3, {}});
    add({"UCase", UCase, 1, 1, {}});
    add({"LCase", LCase, 1, 1, {}});
    add({"Trim", Trim, 1, 1, {}});
    add({"LTrim", LTrim, 1, 1, {}});
    add({"RTrim", RTrim, 1, 1, {}});
    add({"InStr", InStr, 2, 4, {}});
    add({"InStrRev", InStrRev, 2, 4, {}});
    add({"Replace", Replace, 3, 6, {}});
    add({"Space", Space, 1, 1, {}});
    add({"String", StringOf, 2, 2, {}});
    add({"StrComp", StrComp, 2, 3, {}});
    add({"StrReverse", StrReverse, 1, 1, {}});
    add({"Asc", Asc, 1, 1, {}});
    add({"AscW", Asc, 1, 1, {}});
    add({"Chr", Chr, 1, 1, {}});
    add({"ChrW", ChrW, 1, 1, {}});
    add({"Split", Split, 1, 4, {}});
    add({"Join", Join, 1, 2, {}});
    add({"Filter", Filter, 2, 4, {}});
    add({"Escape", Escape, 1, 1, {}});
    add({"Unescape", Unescape, 1, 1, {}});
}

}  // namespace koralind::script::vbscript
