/*
 * Turns a text into the bytes that an equality lookup compares: the text up to its first NUL, or
 * the ICU sort key of that part when a collator serves the language.
 */
#include "sql/engine/text_equality_key.h"

#include <unicode/coll.h>
#include <unicode/unistr.h>

#include "engine/lang/collator_cache.h"

namespace koralind::sql {

using namespace engine;

std::string TextEqualityKey(std::uint16_t language, std::uint16_t sort, std::string_view text) {
    // Without a NUL, find gives npos and substr keeps the whole text.
    text = text.substr(0, text.find('\0'));
    // The comparison falls back to the byte order where no collator serves the language.
    const icu::Collator* collator =
        language == 0 ? nullptr : CachedCollator(language, sort, CollationFlags::IgnoreNonSpace);
    if (collator == nullptr) return std::string(text);
    const icu::UnicodeString unicode = icu::UnicodeString::fromUTF8(
        icu::StringPiece(text.data(), static_cast<int32_t>(text.size())));
    // A first guess at the key's length: 3 bytes of text get a buffer of 22.
    std::string key(text.size() * 2 + 16, '\0');
    auto length = collator->getSortKey(unicode, reinterpret_cast<std::uint8_t*>(key.data()),
                                       static_cast<int32_t>(key.size()));
    // getSortKey returns the length it needs even when the buffer is too small, so a second call
    // with the grown buffer gets the whole key.
    if (static_cast<std::size_t>(length) > key.size()) {
        key.resize(static_cast<std::size_t>(length));
        length = collator->getSortKey(unicode, reinterpret_cast<std::uint8_t*>(key.data()),
                                      static_cast<int32_t>(key.size()));
    }
    key.resize(static_cast<std::size_t>(length));
    return key;
}

}  // namespace koralind::sql
