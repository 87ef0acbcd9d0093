#include "engine/lang/language_support.h"

#include <unicode/bytestream.h>
#include <unicode/casemap.h>
#include <unicode/utf8.h>

#include <cstring>
#include <optional>

#include "engine/lang/case_folded_prefix.h"
#include "engine/lang/collator_cache.h"
#include "platform/utf8.h"

namespace koralind::engine {

namespace {

// Language 0 case-maps with the rules of English (USA).
constexpr std::string_view kLanguageZeroCaseLocale = "en_US";

enum class CaseDirection { Upper, Lower };

// The text up to its first zero byte, cut to length bytes when a length is given.
std::string_view TerminatedText(std::string_view text, std::size_t length) {
    if (length != 0 && length < text.size()) text = text.substr(0, length);
    return text.substr(0, std::min(text.size(), text.find('\0')));
}

// The sort order never changes case rules, so the default order's locale serves every sort.
std::string CaseLocaleFor(std::uint16_t language) {
    if (language == 0) return std::string(kLanguageZeroCaseLocale);
    std::string locale =
        IcuLocaleFor(language, kDefaultSortId).value_or(std::string(kLanguageZeroCaseLocale));
    return locale.substr(0, locale.find('@'));
}

// The mapped form of one well-formed character, or nothing when ICU cannot map it.
std::optional<std::string> MapCharacter(const char* locale, CaseDirection direction,
                                        std::string_view character) {
    std::string mapped;
    icu::StringByteSink<std::string> sink(&mapped);
    UErrorCode status = U_ZERO_ERROR;
    const icu::StringPiece piece(character.data(), static_cast<int32_t>(character.size()));
    if (direction == CaseDirection::Upper) {
        icu::CaseMap::utf8ToUpper(locale, 0, piece, sink, nullptr, status);
    } else {
        icu::CaseMap::utf8ToLower(locale, 0, piece, sink, nullptr, status);
    }
    if (U_FAILURE(status)) return std::nullopt;
    return mapped;
}

// ASCII letters map as in English everywhere except the Turkic "i" and "I", whose other cases
// take two bytes and so stay as they are.
char MapAscii(char c, CaseDirection direction, bool turkic) {
    if (turkic && (c == 'i' || c == 'I')) return c;
    if (direction == CaseDirection::Upper && c >= 'a' && c <= 'z') return static_cast<char>(c - 32);
    if (direction == CaseDirection::Lower && c >= 'A' && c <= 'Z') return static_cast<char>(c + 32);
    return c;
}

bool IsTurkicLocale(std::string_view locale) {
    const std::string_view languageCode = locale.substr(0, locale.find('_'));
    return languageCode == "tr" || languageCode == "az";
}

void MapCase(std::uint16_t language, CaseDirection direction, std::string_view source, char* dest) {
    const std::string locale = CaseLocaleFor(language);
    const bool turkic = IsTurkicLocale(locale);
    const int32_t size = static_cast<int32_t>(source.size());
    int32_t offset = 0;
    while (offset < size) {
        const int32_t start = offset;
        if (static_cast<unsigned char>(source[static_cast<size_t>(start)]) < 0x80) {
            dest[start] = MapAscii(source[static_cast<size_t>(start)], direction, turkic);
            ++offset;
            continue;
        }
        UChar32 codePoint = 0;
        U8_NEXT(source.data(), offset, size, codePoint);
        const std::string_view character =
            source.substr(static_cast<size_t>(start), static_cast<size_t>(offset - start));
        std::optional<std::string> mapped;
        if (codePoint >= 0) mapped = MapCharacter(locale.c_str(), direction, character);
        // dest may alias source, but only at the bytes of the character just read.
        const std::string_view result =
            (mapped && mapped->size() == character.size()) ? std::string_view(*mapped) : character;
        std::memmove(dest + start, result.data(), result.size());
    }
}

// A case-insensitive prefix test cuts after folding and by characters: cutting bytes first could
// split a character, and "ß" must begin with "s" as "ss" does, whether or not an index answers.
// The prefix is s2's first length bytes; s1 is cut to as many characters as the folded prefix.
int CompareCaseFoldedPrefix(std::uint16_t language, std::uint16_t sort, std::string_view s1,
                            std::size_t length, std::string_view s2) {
    const std::string prefix = FullCaseFold(TerminatedText(s2, length));
    const std::string text = FullCaseFold(TerminatedText(s1, 0));
    const std::string_view head = FirstCharacters(text, CharacterCount(prefix));
    if (language != 0)
        return CollateUtf8(language, sort, CollationFlags::IgnoreCaseAndNonSpace, head, prefix);
    return CompareByteOrder(head, prefix);
}

// A prefix that is no UTF-8 text, as one cut by bytes inside a character, has no characters to
// collate or fold by: it matches the texts that begin with its bytes, case-folded first when
// case does not count. Every way of answering a prefix test does the same (an index reads the
// records for such a prefix).
int CompareBytePrefix(std::string_view s1, bool caseInsensitive, std::size_t length,
                      std::string_view s2) {
    const std::string_view cut = TerminatedText(s2, length);
    if (!caseInsensitive) return CompareByteOrder(TerminatedText(s1, length), cut);
    const std::string prefix = FullCaseFold(cut);
    const std::string text = FullCaseFold(TerminatedText(s1, 0));
    return CompareByteOrder(std::string_view(text).substr(0, prefix.size()), prefix);
}

}  // namespace

int CompareBytes(const void* a, const void* b, std::size_t count, bool descending) {
    if (a == nullptr) return 1;
    if (count == 0) return 0;
    if (b == nullptr) return -1;
    const int order = std::memcmp(a, b, count);
    const int sign = (order > 0) - (order < 0);
    return descending ? -sign : sign;
}

int CompareCharsByLanguage(std::uint16_t language, std::uint16_t sort, std::string_view c1,
                           std::string_view c2) {
    if (language == 0) return CompareByteOrder(c1, c2);
    return CompareCharsIgnoreNonSpace(MakeLCID(language, sort), c1, c2);
}

int CompareCharsIgnoreNonSpace(std::uint32_t locale, std::string_view c1, std::string_view c2) {
    return CollateUtf8(LanguageOfLCID(locale), SortOfLCID(locale), CollationFlags::IgnoreNonSpace,
                       c1, c2);
}

int CompareCharsLocale(std::uint32_t locale, std::string_view c1, std::string_view c2) {
    return CollateUtf8(LanguageOfLCID(locale), SortOfLCID(locale), CollationFlags::StringSort, c1,
                       c2);
}

int CompareStringsByLanguage(std::uint16_t language, std::uint16_t sort, std::string_view s1,
                             bool caseInsensitive, std::size_t length, std::string_view s2) {
    if (length != 0 && !platform::IsUtf8Text(TerminatedText(s2, length)))
        return CompareBytePrefix(s1, caseInsensitive, length, s2);
    if (caseInsensitive && length != 0)
        return CompareCaseFoldedPrefix(language, sort, s1, length, s2);
    const std::string_view a = TerminatedText(s1, length);
    const std::string_view b = TerminatedText(s2, length);
    if (language != 0) {
        const CollationFlags flags = caseInsensitive ? CollationFlags::IgnoreCaseAndNonSpace
                                                     : CollationFlags::IgnoreNonSpace;
        return CollateUtf8(language, sort, flags, a, b);
    }
    if (!caseInsensitive) return CompareByteOrder(a, b);
    return CompareByteOrder(UpperCaseByLanguage(0, 0, a), UpperCaseByLanguage(0, 0, b));
}

void UpperCaseByLanguage(std::uint16_t language, std::uint16_t /*sort*/, std::string_view source,
                         char* dest) {
    MapCase(language, CaseDirection::Upper, source, dest);
}

void LowerCaseByLanguage(std::uint16_t language, std::uint16_t /*sort*/, std::string_view source,
                         char* dest) {
    MapCase(language, CaseDirection::Lower, source, dest);
}

std::string UpperCaseByLanguage(std::uint16_t language, std::uint16_t sort,
                                std::string_view source) {
    std::string result(source.size(), '\0');
    UpperCaseByLanguage(language, sort, source, result.data());
    return result;
}

std::string LowerCaseByLanguage(std::uint16_t language, std::uint16_t sort,
                                std::string_view source) {
    std::string result(source.size(), '\0');
    LowerCaseByLanguage(language, sort, source, result.data());
    return result;
}

}  // namespace koralind::engine
