/*
 * Turns an index's descriptor into a list of key parts and walks that list to order two keys.
 * Until Build has succeeded for a collated index, Compare takes the plain byte path. Otherwise the
 * first part that differs decides, and bytes past the last part break the tie.
 */
#include "engine/format/index_key_order.h"

#include <algorithm>
#include <string_view>

#include "engine/base/engine_error_codes.h"
#include "engine/format/field_types.h"
#include "engine/format/index_format.h"
#include "engine/lang/language_support.h"

namespace koralind::engine {

int TIndexKeyOrder::Build(int index, const TIndexDescriptor& descriptor,
                          std::span<const TFieldDescriptor> fields, std::uint16_t languageId,
                          std::uint16_t sortId) {
    bytewise_ = true;
    // Set before the early return, since the byte path of Compare needs the direction too.
    descending_ = descriptor.Descending;
    languageId_ = languageId;
    sortId_ = sortId;
    parts_.clear();
    if (index == kSysDeletedIndex || languageId == 0) return 0;
    std::vector<TKeyPart> parts;
    const int fieldCount = std::min<int>(descriptor.FieldCount, kMaxIndexFields);
    for (int i = 0; i < fieldCount; ++i) {
        const std::uint16_t number = descriptor.FieldNumbers[i];
        // Field numbers count from 1, so 0 must be refused before number - 1 is used as a
        // subscript.
        if (number < 1 || number > fields.size()) return -errHeaderCorrupt;
        const TFieldDescriptor& field = fields[number - 1];
        // The two flags are ORed: a descending field in a descending index is reversed once, not
        // turned back to ascending.
        parts.push_back({field.StoredSize + 1, field.FieldType == fldString,
                         descriptor.Descending || descriptor.FieldDescending[i]});
    }
    parts_ = std::move(parts);
    bytewise_ = false;
    return 0;
}

int TIndexKeyOrder::Compare(const std::uint8_t* a, const std::uint8_t* b, int n) const {
    // A negative n would become a huge size_t, so it is raised to 0.
    if (bytewise_) return CompareBytes(a, b, static_cast<std::size_t>(std::max(n, 0)), descending_);
    int compared = 0;
    for (const TKeyPart& part : parts_) {
        if (compared >= n) return 0;
        const std::uint8_t* partA = a + compared;
        const std::uint8_t* partB = b + compared;
        int order = 0;
        if (part.IsString) {
            order = CompareBytes(partA, partB, 1, part.Descending);
            if (order != 0) return order;
            // With Size 11 and 5 key bytes left, min(10, 4) gives 4 characters; with 1 byte left,
            // only the null flag counts.
            const auto characters =
                static_cast<std::size_t>(std::min(part.Size - 1, n - compared - 1));
            if (characters > 0) {
                const std::string_view textA(reinterpret_cast<const char*>(partA + 1), characters);
                const std::string_view textB(reinterpret_cast<const char*>(partB + 1), characters);
                order = CompareStringsByLanguage(languageId_, sortId_, textA, false, 0, textB);
                if (part.Descending) order = -order;
            }
        } else {
            order = CompareBytes(partA, partB,
                                 static_cast<std::size_t>(std::min(part.Size, n - compared)),
                                 part.Descending);
        }
        if (order != 0) return order;
        compared += part.Size;
    }
    // Reached with equal parts; key bytes beyond them follow the index's direction, not a field's.
    if (compared >= n) return 0;
    return CompareBytes(a + compared, b + compared, static_cast<std::size_t>(n - compared),
                        descending_);
}

}  // namespace koralind::engine
