#include "engine/lang/like_match.h"

#include <optional>

#include "engine/base/string_helpers.h"
#include "engine/lang/language_support.h"

namespace koralind::engine {

namespace {

bool OnlyPercentSigns(std::string_view rest) {
    return !rest.empty() && rest.find_first_not_of('%') == std::string_view::npos;
}

struct RestartPoint {
    size_t text;
    size_t pattern;  // at the "%"
};

}  // namespace

bool LikeMatch(std::uint16_t language, std::uint16_t sort, std::string_view text,
               std::string_view pattern) {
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
