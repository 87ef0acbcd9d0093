#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "script/tokenizer/parser_constants.h"

namespace koralind::script::tokenizer {

// The reserved-word lookup of a parser: the configured words trimmed, sorted without regard to
// case with duplicates dropped, and spread over HASHSIZE buckets so that a token's text is
// compared with a handful of words instead of the whole list. A word's id is its position in
// the sorted list; for lists stored in sorted order that is the position in the stored list.
class ReservedWordTable {
public:
    void Build(const std::vector<std::string>& words);

    const std::vector<std::string>& Sorted() const { return sorted_; }
    // The id of the word equal to text without regard to case, or -1.
    int Find(std::string_view text) const;

    // The bucket of a word: case-blind for "a".."z", so both spellings meet in one bucket.
    static std::uint8_t Hash(std::string_view word);

private:
    std::vector<std::string> sorted_;
    // Ids in each bucket ascend, so each bucket is sorted like the list itself.
    std::array<std::vector<int>, HASHSIZE> buckets_;
};

// Byte-wise comparison with "a".."z" raised to upper case: the order of reserved words.
int CompareAsciiText(std::string_view a, std::string_view b);
bool SameAsciiText(std::string_view a, std::string_view b);

}  // namespace koralind::script::tokenizer
