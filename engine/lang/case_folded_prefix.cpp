/*
 * Folds UTF-8 text for caseless comparison and measures or cuts it by code points. Folding goes
 * through an ICU case map opened for each call, while the other two functions step over the bytes
 * with U8_NEXT and allocate nothing. No state is shared between calls.
 */
#include "engine/lang/case_folded_prefix.h"

#include <unicode/ucasemap.h>
#include <unicode/utf8.h>

#include <memory>

namespace koralind::engine {

namespace {

struct CaseMapCloser {
    void operator()(UCaseMap* map) const { ucasemap_close(map); }
};

}  // namespace

std::string FullCaseFold(std::string_view text) {
    UErrorCode status = U_ZERO_ERROR;
    const std::unique_ptr<UCaseMap, CaseMapCloser> map(
        ucasemap_open("", U_FOLD_CASE_DEFAULT, &status));
    // When ICU fails here or below, the caller gets the text unfolded, not an empty string.
    if (U_FAILURE(status)) return std::string(text);
    // Full folding grows a text by at most three times its length (one byte can become three).
    std::string folded(text.size() * 3 + 1, '\0');
    const auto written =
        ucasemap_utf8FoldCase(map.get(), folded.data(), static_cast<int32_t>(folded.size()),
                              text.data(), static_cast<int32_t>(text.size()), &status);
    if (U_FAILURE(status)) return std::string(text);
    // The count ICU returns leaves out the terminating NUL that the extra byte made room for.
    folded.resize(static_cast<std::size_t>(written));
    return folded;
}

std::string_view FirstCharacters(std::string_view text, std::size_t characters) {
    const auto* bytes = reinterpret_cast<const std::uint8_t*>(text.data());
    const auto size = static_cast<int32_t>(text.size());
    int32_t position = 0;
    for (std::size_t n = 0; n < characters && position < size; ++n) {
        UChar32 c;
        U8_NEXT(bytes, position, size, c);
    }
    // The view points into the caller's text and lives no longer than it.
    return text.substr(0, static_cast<std::size_t>(position));
}

std::size_t CharacterCount(std::string_view text) {
    const auto* bytes = reinterpret_cast<const std::uint8_t*>(text.data());
    const auto size = static_cast<int32_t>(text.size());
    int32_t position = 0;
    std::size_t count = 0;
    while (position < size) {
        UChar32 c;
        U8_NEXT(bytes, position, size, c);
        ++count;
    }
    return count;
}

}  // namespace koralind::engine
