#pragma once

#include <array>
#include <cstdint>
#include <vector>

#include "platform/mutex.h"

namespace koralind::engine {

// The character maps built so far, one per language and sort pair. Entries are only ever added;
// the lock is held across a build so that each pair is built once.
class TLanguageCharMapsList {
public:
    using CharMap = std::array<std::uint8_t, 256>;

    void GetCharMap(std::uint16_t language, std::uint16_t sort, CharMap& map);

    static CharMap BuildCharMap(std::uint16_t language, std::uint16_t sort);

private:
    struct Entry {
        std::uint16_t language;
        std::uint16_t sort;
        CharMap map;
    };

    platform::Mutex lock_;
    std::vector<Entry> entries_ GUARDED_BY(lock_);
};

// The process-wide cache.
TLanguageCharMapsList& LanguageCharMaps();

}  // namespace koralind::engine
