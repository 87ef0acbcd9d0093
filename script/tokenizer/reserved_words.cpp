/*
 * Finds reserved words without regard to ASCII case. Build turns the configured words into a
 * sorted list and then into hash buckets of positions in it; Find hashes a token's text and
 * compares it with that one bucket. Comparison and hash both raise letters through UpperAscii and
 * must go on agreeing, or equal words would land in different buckets.
 */
#include "script/tokenizer/reserved_words.h"

#include <algorithm>

namespace koralind::script::tokenizer {
namespace {

unsigned char UpperAscii(unsigned char c) {
    return c >= 'a' && c <= 'z' ? c - ('a' - 'A') : c;
}

std::string_view TrimmedView(const std::string& word) {
    std::size_t first = 0;
    std::size_t last = word.size();
    while (first < last && static_cast<unsigned char>(word[first]) <= ' ') ++first;
    while (last > first && static_cast<unsigned char>(word[last - 1]) <= ' ') --last;
    return std::string_view(word).substr(first, last - first);
}

}  // namespace

int CompareAsciiText(std::string_view a, std::string_view b) {
    const std::size_t common = std::min(a.size(), b.size());
    for (std::size_t i = 0; i < common; ++i) {
        const unsigned char ca = UpperAscii(static_cast<unsigned char>(a[i]));
        const unsigned char cb = UpperAscii(static_cast<unsigned char>(b[i]));
        // Bytes are compared unsigned, so those above 127 sort after ASCII, and "_" sorts after
        // the letters because these are raised to upper case.
        if (ca != cb) return ca < cb ? -1 : 1;
    }
    if (a.size() == b.size()) return 0;
    return a.size() < b.size() ? -1 : 1;
}

bool SameAsciiText(std::string_view a, std::string_view b) {
    return a.size() == b.size() && CompareAsciiText(a, b) == 0;
}

void ReservedWordTable::Build(const std::vector<std::string>& words) {
    sorted_.clear();
    for (const std::string& word : words) {
        const std::string_view trimmed = TrimmedView(word);
        if (trimmed.empty()) continue;
        const auto at = std::lower_bound(
            sorted_.begin(), sorted_.end(), trimmed,
            [](const std::string& a, std::string_view b) { return CompareAsciiText(a, b) < 0; });
        // The first spelling stays, which matters to case-sensitive parsers: they compare a token
        // with the stored text.
        if (at != sorted_.end() && SameAsciiText(*at, trimmed)) continue;
        sorted_.insert(at, std::string(trimmed));
    }
    // Ids are positions, which each insertion may shift, so the buckets are filled only once the
    // list is complete.
    for (std::vector<int>& bucket : buckets_) bucket.clear();
    for (std::size_t i = 0; i < sorted_.size(); ++i) {
        buckets_[Hash(sorted_[i])].push_back(static_cast<int>(i));
    }
}

int ReservedWordTable::Find(std::string_view text) const {
    for (int id : buckets_[Hash(text)]) {
        if (SameAsciiText(sorted_[id], text)) return id;
    }
    return -1;
}

std::uint8_t ReservedWordTable::Hash(std::string_view word) {
    // "if" and "IF" both give 214: 1 ^ 73 is 72, doubled 144; 144 ^ 70 is 214, doubled 428, halved
    // at the end. For empty text the length wraps around, which is defined for unsigned values.
    // The result indexes buckets_, so HASHSIZE must be at least 256.
    std::uint32_t h = static_cast<std::uint32_t>(word.size()) - 1u;
    for (char c : word) {
        h = (h ^ UpperAscii(static_cast<unsigned char>(c))) * 2u;
    }
    return static_cast<std::uint8_t>((h >> 1) & 0xFFu);
}

}  // namespace koralind::script::tokenizer
