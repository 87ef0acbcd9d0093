/*
 * Cuts words, list items and address parts out of a text by searching for a mark and copying the
 * piece beside it. The caller's text is not changed; Trim answers a view into it, valid just as
 * long as that text is. When the mark is missing, some routines answer the whole text and others
 * an empty one, so they cannot be swapped for one another.
 */
#include "collection/toolbox/text_words.h"

namespace koralind::collection::toolbox {

std::string_view Trim(std::string_view text) {
    // Unsigned, so that bytes from 0x80 up, as in UTF-8 letters, do not count as blank where char
    // is signed.
    const auto blank = [](char c) { return static_cast<unsigned char>(c) <= ' '; };
    while (!text.empty() && blank(text.front())) text.remove_prefix(1);
    while (!text.empty() && blank(text.back())) text.remove_suffix(1);
    return text;
}

std::string firstword(std::string_view text) {
    return std::string(text.substr(0, text.find(' ')));
}

std::string stripfirstword(std::string_view text) {
    const std::size_t blank = text.find(' ');
    return std::string(blank == std::string_view::npos ? text : text.substr(blank));
}

std::string secondword(std::string_view text) {
    const std::size_t blank = text.find(' ');
    if (blank == std::string_view::npos) return {};
    // This is everything after the first blank, not a single word: "a  b c" gives "b c".
    return std::string(Trim(text.substr(blank)));
}

std::string secondwordsep(std::string_view text, std::string_view separator) {
    // find reports an empty separator at 0, so that case is turned into "not found" first.
    const std::size_t at = separator.empty() ? std::string_view::npos : text.find(separator);
    if (at == std::string_view::npos) return {};
    return std::string(Trim(text.substr(at + separator.size())));
}

std::string firstitem(std::string_view text, std::string_view separator) {
    const std::size_t at = separator.empty() ? std::string_view::npos : text.find(separator);
    if (at == std::string_view::npos) return {};
    return std::string(text.substr(0, at));
}

std::vector<std::string> getlist(std::string_view text, std::string_view separator) {
    std::vector<std::string> items;
    // In the loop below an empty separator would be found at 0 again and again without shortening
    // text.
    if (separator.empty()) {
        if (!text.empty()) items.emplace_back(text);
        return items;
    }
    for (std::size_t at; (at = text.find(separator)) != std::string_view::npos;) {
        items.emplace_back(text.substr(0, at));
        text.remove_prefix(at + separator.size());
    }
    if (!text.empty()) items.emplace_back(text);
    return items;
}

std::string PickDomainName(std::string_view text) {
    const std::size_t at = text.find('@');
    return at == std::string_view::npos ? std::string() : std::string(text.substr(at + 1));
}

std::string ExtractURLFileName(std::string_view text) {
    const std::size_t last = text.find_last_of("/\\");
    return std::string(last == std::string_view::npos ? text : text.substr(last + 1));
}

}  // namespace koralind::collection::toolbox
