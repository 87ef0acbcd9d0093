/*
 * Takes table names and paths apart as text, cutting them at separators, colons and the last dot;
 * only GetUNCName asks the file system. The name checks build on one another: IsTableTargetName
 * picks between IsTableFileName and IsTableNameOrPath, and the latter puts the last part through
 * the former before it walks the folder. Wildcard matching is a recursion that remembers its
 * answers and compares case-folded characters.
 */
#include "engine/base/path_helpers.h"

#include <unicode/uchar.h>

#include <array>
#include <filesystem>
#include <string>
#include <system_error>
#include <vector>

#include "engine/base/string_helpers.h"
#include "platform/utf8.h"

namespace koralind::engine {

namespace {

constexpr std::string_view kSeparators = "/\\";
// A ":" parts folder from file name and marks a path, but ExtensionStart looks only at
// kSeparators.
constexpr std::string_view kPathMarks = "/\\:";

// Trimming removes blanks and control characters at both ends, as name fields typed by a user or
// padded in a fixed-size buffer carry them.

// Position of the extension's "." in name, or npos when the last name part has none.
size_t ExtensionStart(std::string_view name) {
    const size_t dot = name.rfind('.');
    if (dot == std::string_view::npos) return dot;
    const size_t separator = name.find_last_of(kSeparators);
    // In "a.b/c" the dot at 1 lies before the separator at 3, so it belongs to the folder and the
    // name has no extension.
    if (separator != std::string_view::npos && separator > dot) return std::string_view::npos;
    return dot;
}

bool EqualIgnoringAsciiCase(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i) {
        const unsigned char x = static_cast<unsigned char>(a[i]);
        const unsigned char y = static_cast<unsigned char>(b[i]);
        if (x != y && u_tolower(x) != u_tolower(y)) return false;
    }
    return true;
}


// The recursion of WildcardMatch, with every (name position, pattern position) answered once so
// that patterns with many "*" stay linear in name × pattern instead of exponential.
class WildcardMatcher {
public:
    // The extra row and column hold the positions at the end of name and pattern. An entry is 0
    // while unanswered, then 1 for a match or -1 for none.
    WildcardMatcher(std::string_view name, std::string_view pattern)
        : name_(name), pattern_(pattern), memo_((name.size() + 1) * (pattern.size() + 1), 0) {}

    bool Match(size_t n, size_t p) {
        // The reference stays valid through the recursion in Solve because memo_ is never resized
        // after construction.
        std::int8_t& known = memo_[n * (pattern_.size() + 1) + p];
        if (known == 0) known = Solve(n, p) ? 1 : -1;
        return known > 0;
    }

private:
    bool Solve(size_t n, size_t p) {
        const std::string_view rest = pattern_.substr(p);
        // Tested before the end of the name, so that a last "*" also matches when no characters
        // are left.
        if (rest == "*") return true;
        // With the name used up, a longer rest fails even if it is all stars: "a" does not match
        // "a**", while "ab" does.
        if (n == name_.size()) return rest.empty();
        if (rest.empty()) return false;
        // The star either ends here, or takes one more name character and stays in force.
        if (rest.front() == '*') return Match(n, p + 1) || Match(NextChar(n), p);
        size_t nextName = n;
        size_t nextPattern = p;
        // Each call moves its own position past the character it read, so name and pattern advance
        // independently even where the two characters differ in byte length.
        if (platform::NextCaseFoldedChar(name_, nextName) != platform::NextCaseFoldedChar(pattern_, nextPattern)) return false;
        return Match(nextName, nextPattern);
    }

    size_t NextChar(size_t n) const {
        platform::NextCaseFoldedChar(name_, n);
        return n;
    }

    std::string_view name_;
    std::string_view pattern_;
    std::vector<std::int8_t> memo_;
};

}  // namespace

std::string RemoveFileExt(std::string_view name) {
    // Without an extension the position is npos, and substr then takes the whole name.
    return std::string(name.substr(0, ExtensionStart(name)));
}

std::string ForceFileExt(std::string_view name, std::string_view extension) {
    const std::string_view trimmed = TrimBlanks(name);
    const size_t dot = ExtensionStart(trimmed);
    const std::string_view current =
        dot == std::string_view::npos ? std::string_view{} : trimmed.substr(dot);
    // A matching extension keeps the case it was given in: "T.DAT" forced to ".dat" stays "T.DAT".
    if (EqualIgnoringAsciiCase(current, extension)) return std::string(trimmed);
    return std::string(trimmed.substr(0, dot)).append(extension);
}

std::string AddDirSeparator(std::string_view folder) {
    std::string result(TrimBlanks(folder));
    // An empty folder stays empty; a "/" added to it would turn a relative name into one under the
    // root.
    if (!result.empty() && result.back() != '/') result.push_back('/');
    return result;
}

bool IsPathName(std::string_view name) {
    return name.empty() || name.find_first_of(kPathMarks) != std::string_view::npos;
}

std::string TableNameFromPath(std::string_view path) {
    const size_t mark = path.find_last_of(kPathMarks);
    const std::string_view fileName = mark == std::string_view::npos ? path : path.substr(mark + 1);
    return RemoveFileExt(fileName);
}

bool IsTableFileName(std::string_view name) {
    const std::string_view trimmed = TrimBlanks(name);
    if (IsPathName(trimmed) || trimmed.find('\0') != std::string_view::npos) return false;
    const std::string base = RemoveFileExt(trimmed);
    // The last dot counts as an extension's start even in names made of dots: "." leaves an empty
    // base, ".." leaves "." and "..." leaves "..", so all three are refused here.
    return !base.empty() && base != "." && base != "..";
}

bool IsTableNameOrPath(std::string_view name) {
    const std::string_view trimmed = TrimBlanks(name);
    const size_t mark = trimmed.find_last_of(kPathMarks);
    if (mark == std::string_view::npos) return IsTableFileName(trimmed);
    if (!IsTableFileName(trimmed.substr(mark + 1))) return false;
    // The folder keeps its closing mark, so each part in the loop ends at a mark. For "a/../b.x"
    // the folder is "a/../", its parts are "a" and "..", and the second refuses the name. Empty
    // parts pass, which lets a path start with "/".
    std::string_view folder = trimmed.substr(0, mark + 1);
    if (folder.find('\0') != std::string_view::npos) return false;
    while (!folder.empty()) {
        const size_t end = folder.find_first_of(kPathMarks);
        const std::string_view part = folder.substr(0, end);
        if (part == "." || part == "..") return false;
        folder.remove_prefix(end == std::string_view::npos ? folder.size() : end + 1);
    }
    return true;
}

bool IsTableTargetName(std::string_view name, bool inMemory) {
    return inMemory ? IsTableFileName(name) : IsTableNameOrPath(name);
}

bool WildcardMatch(std::string_view name, std::string_view pattern) {
    return WildcardMatcher(name, pattern).Match(0, 0);
}

std::string GetUNCName(std::string_view path) {
    if (path.empty()) return {};
    std::error_code error;
    // The error_code overload reports a missing or unresolvable path through error, where the
    // other overload would throw filesystem_error.
    const std::filesystem::path canonical =
        std::filesystem::canonical(std::filesystem::path(path), error);
    return error ? std::string{} : canonical.string();
}

std::string VersionName(int version) {
    static constexpr std::array<std::string_view, 5> kNames = {"1.00", "1.02", "1.04", "1.08",
                                                               "2.00"};
    if (version < 0 || version >= static_cast<int>(kNames.size())) return {};
    return std::string(kNames[static_cast<size_t>(version)]);
}

}  // namespace koralind::engine
