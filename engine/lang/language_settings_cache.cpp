// The format settings of each language and sort pair, read from ICU once: a conversion asks for
// them on every default, limit or constant it reads, and building them costs far more than the
// conversion.

#include <cstdint>
#include <map>

#include "engine/lang/language_support.h"
#include "platform/mutex.h"

namespace koralind::engine {

namespace {

class TLanguageSettingsCache {
public:
    const TLanguageSettings& Get(std::uint16_t language, std::uint16_t sort) {
        const std::uint32_t locale = MakeLCID(language, sort);
        {
            const platform::MutexLock guard(lock_);
            const auto found = entries_.find(locale);
            if (found != entries_.end()) return found->second;
        }
        // Built outside the lock: two threads may both build a pair, and the first one kept wins.
        TLanguageSettings built;
        GetLanguageSettings(language, sort, built);
        const platform::MutexLock guard(lock_);
        return entries_.try_emplace(locale, std::move(built)).first->second;
    }

private:
    platform::Mutex lock_;
    // Node-based, so a reference handed out stays valid as other pairs are added.
    std::map<std::uint32_t, TLanguageSettings> entries_ GUARDED_BY(lock_);
};

// Never destroyed: a cursor closing during exit may still convert.
TLanguageSettingsCache& LanguageSettingsCache() {
    static auto* cache = new TLanguageSettingsCache;
    return *cache;
}

}  // namespace

const TLanguageSettings& LanguageSettings(std::uint16_t language, std::uint16_t sort) {
    return LanguageSettingsCache().Get(language, sort);
}

}  // namespace koralind::engine
