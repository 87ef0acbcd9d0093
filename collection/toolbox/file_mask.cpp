/*
 * Matches file names against masks by folding the case of both and running one glob over the
 * resulting characters. Masks ending in ".*" or "." are sorted out first, because their answer
 * also depends on whether the name holds a dot.
 */
#include "collection/toolbox/file_mask.h"

#include <cstdint>
#include <vector>

#include "platform/utf8.h"

namespace koralind::collection::toolbox {
namespace {

std::vector<std::int32_t> Folded(std::string_view text) {
    std::vector<std::int32_t> chars;
    for (std::size_t pos = 0; pos < text.size();)
        chars.push_back(platform::NextCaseFoldedChar(text, pos));
    return chars;
}

// Glob matching with backtracking to the last "*" only, which is linear enough for file names.
bool Glob(const std::vector<std::int32_t>& name, const std::vector<std::int32_t>& mask) {
    std::size_t n = 0, m = 0;
    std::size_t starMask = SIZE_MAX, starName = 0;
    while (n < name.size()) {
        if (m < mask.size() && (mask[m] == '?' || mask[m] == name[n])) {
            ++n;
            ++m;
        } else if (m < mask.size() && mask[m] == '*') {
            starMask = m++;
            starName = n;
        } else if (starMask != SIZE_MAX) {
            // On a mismatch the last star takes in one more character and the mask resumes behind
            // it. For "aab" and "*ab" the star first takes nothing, "b" fails against the second
            // "a", and the star then takes the first "a".
            m = starMask + 1;
            n = ++starName;
        } else {
            return false;
        }
    }
    while (m < mask.size() && mask[m] == '*') ++m;
    return m == mask.size();
}

bool HasExtension(std::string_view name) {
    return name.find('.') != std::string_view::npos;
}

}  // namespace

bool MatchesFileMask(std::string_view name, std::string_view mask) {
    if (mask.size() >= 2 && mask.substr(mask.size() - 2) == ".*") {
        if (Glob(Folded(name), Folded(mask))) return true;
        // "readme" fails against "readme.*" for want of a dot, then matches the shortened mask
        // "readme".
        return !HasExtension(name) && Glob(Folded(name), Folded(mask.substr(0, mask.size() - 2)));
    }
    if (!mask.empty() && mask.back() == '.') {
        return !HasExtension(name) && Glob(Folded(name), Folded(mask.substr(0, mask.size() - 1)));
    }
    return Glob(Folded(name), Folded(mask));
}

}  // namespace koralind::collection::toolbox
