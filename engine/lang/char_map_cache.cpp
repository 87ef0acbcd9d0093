#include "engine/lang/char_map_cache.h"

#include <algorithm>
#include <numeric>
#include <string_view>

#include "engine/lang/language_support.h"

namespace koralind::engine {

void TLanguageCharMapsList::GetCharMap(std::uint16_t language, std::uint16_t sort, CharMap& map) {
    const platform::MutexLock guard(lock_);
    for (const Entry& entry : entries_) {
        if (entry.language == language && entry.sort == sort) {
            map = entry.map;
            return;
        }
    }
    Entry entry{language, sort, BuildCharMap(language, sort)};
    entries_.push_back(entry);
    map = entry.map;
}

TLanguageCharMapsList::CharMap TLanguageCharMapsList::BuildCharMap(std::uint16_t language,
                                                                   std::uint16_t sort) {
    CharMap map;
    std::iota(map.begin(), map.end(), std::uint8_t{0});
    if (language == 0) return map;
    const std::uint32_t locale = MakeLCID(language, sort);
    // A stable sort keeps equal characters in byte order, so the ends of the map are fixed: the
    // lowest byte of the ignorable controls first and the last ill-formed byte, 0xFF, last.
    std::stable_sort(map.begin(), map.end(), [locale](std::uint8_t a, std::uint8_t b) {
        const char charA = static_cast<char>(a);
        const char charB = static_cast<char>(b);
        return CompareCharsLocale(locale, std::string_view(&charA, 1),
                                  std::string_view(&charB, 1)) < 0;
    });
    return map;
}

// Never destroyed: a cursor closing during exit may still ask for a map.
TLanguageCharMapsList& LanguageCharMaps() {
    static auto* maps = new TLanguageCharMapsList;
    return *maps;
}

void GetLanguageCharMap(std::uint16_t language, std::uint16_t sort, TLanguageCharMap& map) {
    LanguageCharMaps().GetCharMap(language, sort, map);
}

}  // namespace koralind::engine
