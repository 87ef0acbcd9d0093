#include "engine/lang/like_match.h"

#include <optional>

#include "engine/base/string_helpers.h"
#include "engine/lang/language_support.h"
#include "platform/utf8.h"

namespace koralind::engine {

namespace {

bool OnlyPercentSigns(std::string_view rest) {
    return !rest.empty() && rest.find_first_not_of('%') == std::string_view::npos;
}

struct RestartPoint {
    size_t text;
    size_t pattern;  // at the "%"
};

// In byte order a character of the pattern equals only the same bytes in the text, and a
// well-formed pattern character can start only where a text character starts (its first byte
// continues no character). A pattern without "_" is then runs of bytes between its "%" signs:
// the first run must start the text and the last end it, each run between them is found by a
// byte search at its leftmost place after the run before, which is what the character-by-
// character walk settles on too.
bool CanMatchByBytes(std::uint16_t language, std::string_view pattern) {
    return language == 0 && pattern.find('_') == std::string_view::npos &&
           platform::IsUtf8Text(pattern);
}

bool MatchRunsOfBytes(std::string_view text, std::string_view pattern) {
    const size_t firstSign = pattern.find('%');
    if (firstSign == std::string_view::npos) return text == pattern;
    const std::string_view first = pattern.substr(0, firstSign);
    const size_t lastSign = pattern.rfind('%');
    const std::string_view last = pattern.substr(lastSign + 1);
    if (!text.starts_with(first) || text.size() - first.size() < last.size() ||
        !text.ends_with(last))
        return false;
    size_t from = first.size();
    const size_t end = text.size() - last.size();
    for (size_t sign = firstSign; sign < lastSign;) {
        const size_t next = pattern.find('%', sign + 1);
        const std::string_view run = pattern.substr(sign + 1, next - sign - 1);
        sign = next;
        if (run.empty()) continue;
        const size_t found = text.substr(from, end - from).find(run);
        if (found == std::string_view::npos) return false;
        from += found + run.size();
    }
    return true;
}

}  // namespace

bool LikeMatch(std::uint16_t language, std::uint16_t sort, std::string_view text,
               std::string_view pattern) {
    if (CanMatchByBytes(language, pattern)) return MatchRunsOfBytes(text, pattern);
    size_t t = 0;
    size_t p = 0;
    std::optional<RestartPoint> restart;
    for (;;) {
        if (OnlyPercentSigns(pattern.substr(p))) return true;
        const bool textEnd = t == text.size();
        const bool patternEnd = p == pattern.size();
        if (textEnd && patternEnd) return true;
        if (!textEnd && !patternEnd) {
            if (pattern[p] == '%') {
                restart = RestartPoint{t, p};
                ++p;
                continue;
            }
            const size_t textChar = Utf8CharSize(text, t);
            const size_t patternChar = Utf8CharSize(pattern, p);
            const bool matches = pattern[p] == '_' ||
                                 CompareCharsByLanguage(language, sort, text.substr(t, textChar),
                                                        pattern.substr(p, patternChar)) == 0;
            t += textChar;
            if (matches) {
                p += patternChar;
                continue;
            }
        }
        // The restart takes the remembered "%" again with one more text character. A "%" is only
        // remembered before the end of the text, so the new position is at most the end.
        if (!restart) return false;
        t = restart->text + Utf8CharSize(text, restart->text);
        p = restart->pattern;
        restart.reset();
    }
}

}  // namespace koralind::engine
