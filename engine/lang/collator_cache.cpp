/*
 * Compares UTF-8 texts by the rules of a language, using ICU collators that are costly to build
 * and therefore shared by the whole process. CollateUtf8 asks CachedCollator, which looks first at
 * the calling thread's last answer, then in the locked map, and builds a collator only when both
 * miss. Where no collator is to be had, byte order decides.
 */
#include "engine/lang/collator_cache.h"

#include <unicode/coll.h>
#include <unicode/locid.h>

#include <map>
#include <memory>
#include <optional>
#include <string>
#include <tuple>
#include <utility>

#include "engine/lang/language_table.h"
#include "platform/mutex.h"

namespace koralind::engine {

namespace {

using CollatorKey = std::tuple<std::uint16_t, std::uint16_t, CollationFlags>;

struct CollatorCache {
    platform::Mutex lock;
    // A null value records that a key has no collator, so a failed build is not tried again.
    std::map<CollatorKey, std::unique_ptr<icu::Collator>> collators GUARDED_BY(lock);
};

// Never destroyed: comparisons may still run while other statics are torn down at exit.
CollatorCache& TheCollatorCache() {
    static auto* cache = new CollatorCache;
    return *cache;
}

std::unique_ptr<icu::Collator> BuildCollator(std::uint16_t language, std::uint16_t sort,
                                             CollationFlags flags) {
    const std::optional<std::string> localeName = IcuLocaleFor(language, sort);
    if (!localeName) return nullptr;
    UErrorCode status = U_ZERO_ERROR;
    std::unique_ptr<icu::Collator> collator(
        icu::Collator::createInstance(icu::Locale::createFromName(localeName->c_str()), status));
    if (U_FAILURE(status) || !collator) return nullptr;
    switch (flags) {
        case CollationFlags::StringSort:
            collator->setStrength(icu::Collator::TERTIARY);
            break;
        case CollationFlags::IgnoreNonSpace:
            collator->setStrength(icu::Collator::PRIMARY);
            // The case level brings letter case back without accents: "a" and "á" stay equal, "a"
            // and "A" differ.
            collator->setAttribute(UCOL_CASE_LEVEL, UCOL_ON, status);
            break;
        case CollationFlags::IgnoreCaseAndNonSpace:
            collator->setStrength(icu::Collator::PRIMARY);
            break;
    }
    // Catches a failed setAttribute, so a collator that lacks its case level is never cached.
    if (U_FAILURE(status)) return nullptr;
    return collator;
}

int Sign(int value) {
    return (value > 0) - (value < 0);
}

}  // namespace

const icu::Collator* CachedCollator(std::uint16_t language, std::uint16_t sort,
                                    CollationFlags flags) {
    const CollatorKey key{language, sort, flags};
    // Index searches compare under one key many times in a row; cached collators are never
    // freed, so a thread may keep the last one it found without the lock.
    thread_local std::optional<std::pair<CollatorKey, const icu::Collator*>> last;
    if (last && last->first == key) return last->second;
    CollatorCache& cache = TheCollatorCache();
    const platform::MutexLock guard(cache.lock);
    auto found = cache.collators.find(key);
    if (found == cache.collators.end()) {
        // Building under the lock keeps two threads from building the same key twice; other
        // threads that miss their own last key wait meanwhile.
        found = cache.collators.emplace(key, BuildCollator(language, sort, flags)).first;
    }
    // The pointer stays good when the map grows, because the map's unique_ptr owns the collator on
    // the heap. A null answer is remembered too.
    last.emplace(key, found->second.get());
    return found->second.get();
}

int CompareByteOrder(std::string_view a, std::string_view b) {
    // std::string_view compares through char_traits<char>, which compares as unsigned char.
    return Sign(a.compare(b));
}

int CollateUtf8(std::uint16_t language, std::uint16_t sort, CollationFlags flags,
                std::string_view a, std::string_view b) {
    const icu::Collator* collator = CachedCollator(language, sort, flags);
    if (collator == nullptr) return CompareByteOrder(a, b);
    UErrorCode status = U_ZERO_ERROR;
    const UCollationResult result =
        collator->compareUTF8(icu::StringPiece(a.data(), static_cast<int32_t>(a.size())),
                              icu::StringPiece(b.data(), static_cast<int32_t>(b.size())), status);
    if (U_FAILURE(status)) return CompareByteOrder(a, b);
    return static_cast<int>(result);
}

}  // namespace koralind::engine
