/*
 * Filters, replaces, quotes and tests texts byte by byte. The strip routines share one copying
 * filter and differ only in the characters they keep or drop, while the tests mostly scan for a
 * character that is not allowed. Input comes as a view and results are new strings, so the
 * caller's text is never changed.
 */
#include "collection/toolbox/text_filters.h"

#include <algorithm>

#include "collection/toolbox/text_words.h"
#include "platform/number_text.h"

namespace koralind::collection::toolbox {
namespace {

// Plain range tests do not depend on the locale and are defined for negative char values, which
// std::isdigit is not.
bool IsDigit(char c) {
    return c >= '0' && c <= '9';
}

bool IsAlphanumeric(char c) {
    return IsDigit(c) || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

template <typename Keep>
std::string KeepOnly(std::string_view text, Keep keep) {
    std::string kept;
    std::copy_if(text.begin(), text.end(), std::back_inserter(kept), keep);
    return kept;
}

// The second argument is a set of single characters, not a word: "<>" drops either sign wherever
// it stands.
std::string Removing(std::string_view text, std::string_view removed) {
    return KeepOnly(text, [removed](char c) { return removed.find(c) == std::string_view::npos; });
}

}  // namespace

std::string StripnonAlphanumeric(std::string_view text) {
    // Each byte of a non-ASCII UTF-8 letter fails the test, so such letters vanish whole.
    return KeepOnly(text, IsAlphanumeric);
}

std::string stripnonnumeric(std::string_view text) {
    return KeepOnly(text, IsDigit);
}

std::string stripblk(std::string_view text) {
    return Removing(text, " ");
}

std::string stripcommas(std::string_view text) {
    return Removing(text, ",");
}

std::string stripbrackets(std::string_view text) {
    return Removing(text, "<>");
}

std::string stripreturns(std::string_view text) {
    return Removing(text, "\r\n");
}

std::string padreturns(std::string_view text) {
    std::string padded(text);
    // The length stays the same, so a CR LF pair becomes two blanks.
    std::replace_if(
        padded.begin(), padded.end(), [](char c) { return c == '\r' || c == '\n'; }, ' ');
    return padded;
}

std::string fstobs(std::string_view text) {
    std::string replaced(text);
    std::replace(replaced.begin(), replaced.end(), '/', '\\');
    return replaced;
}

std::string SQuote(std::string_view text) {
    return "'" + std::string(text) + "'";
}

std::string DQuote(std::string_view text) {
    return "\"" + std::string(text) + "\"";
}

std::string setemptystr(std::string_view text, std::string_view fallback) {
    return std::string(text.empty() ? fallback : text);
}

bool verifyalphanumeric(std::string_view text) {
    return std::all_of(text.begin(), text.end(), IsAlphanumeric);
}

bool isnumber(std::string_view text) {
    // all_of is true for an empty range, hence the separate test for the empty text.
    return !text.empty() && std::all_of(text.begin(), text.end(), IsDigit);
}

bool iscurrency(std::string_view text) {
    // Tests the characters, not their arrangement: "$1.50" and "1.50$" both pass.
    const bool allowed = std::all_of(text.begin(), text.end(),
                                     [](char c) { return IsDigit(c) || c == '$' || c == '.'; });
    // Blanks have already failed the test above, so this half turns down the empty text.
    return allowed && !Trim(text).empty();
}

bool isinteger(std::string_view text) {
    std::int32_t ignored = 0;
    return platform::TryStrToInt(text, ignored);
}

std::string booltostr(bool value) {
    return value ? "True" : "False";
}

bool strtobool(std::string_view text) {
    std::string lower(text);
    std::transform(lower.begin(), lower.end(), lower.begin(),
                   [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c + 32) : c; });
    // The whole text must match: "TRUE" and the "True" of booltostr are true, while "1", "yes" and
    // " true" are false.
    return lower == "true";
}

}  // namespace koralind::collection::toolbox
