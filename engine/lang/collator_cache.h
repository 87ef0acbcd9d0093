#pragma once

#include <unicode/uversion.h>

#include <cstdint>
#include <string_view>

U_NAMESPACE_BEGIN
class Collator;
U_NAMESPACE_END

namespace koralind::engine {

// The comparison flags of the engine and the ICU strength each stands for.
enum class CollationFlags {
    StringSort,             // 0x1000: tertiary strength, everything counts
    IgnoreNonSpace,         // 0x1002: primary strength with the case level on: accents ignored
    IgnoreCaseAndNonSpace,  // 0x1003: primary strength: accents and letter case ignored
};

// The shared collator of a language, sort and flags, built on first use and kept for the life of
// the process; nullptr when the pair has no locale or ICU cannot build one. Its attributes are
// set before it is shared and never after, so concurrent compares on it are safe.
const icu::Collator* CachedCollator(std::uint16_t language, std::uint16_t sort,
                                    CollationFlags flags);

// Collates two UTF-8 texts: -1, 0 or 1. Without a collator, or when ICU reports a failure, the
// unsigned byte order answers instead: an ordering the caller can rely on, never an error value
// that looks like one.
int CollateUtf8(std::uint16_t language, std::uint16_t sort, CollationFlags flags,
                std::string_view a, std::string_view b);

// Unsigned lexicographic byte order (a proper prefix first): -1, 0 or 1.
int CompareByteOrder(std::string_view a, std::string_view b);

}  // namespace koralind::engine
