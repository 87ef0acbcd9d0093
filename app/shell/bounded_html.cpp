/*
 * Shortens long texts in an HTML page by one pass over its bytes. It alternates between the text
 * up to the next '<', which may be cut, and the tag after it, which is copied as it stands.
 */
#include "app/shell/bounded_html.h"

#include <QLocale>

#include "platform/utf8.h"

namespace koralind::app {
namespace {

constexpr std::size_t kNone = std::string_view::npos;

// Where a cut of run at length keeps no character reference ("&amp;") in halves.
std::size_t CutPosition(std::string_view run, std::size_t length) {
    // In "ab&amp;cd" a cut at 5 would leave "&am", so it moves back to 2; a cut at 7 stands,
    // because the semicolon at 6 lies before it.
    const std::size_t ampersand = run.substr(0, length).rfind('&');
    if (ampersand == kNone) return length;
    const std::size_t semicolon = run.find(';', ampersand);
    return semicolon != kNone && semicolon < length ? length : ampersand;
}

// Groups the digits in the English way in every locale: 12345 shows as "12,345".
std::string Note(std::size_t hidden) {
    return " &hellip; <i>[" +
           QLocale(QLocale::English).toString(static_cast<qulonglong>(hidden)).toStdString() +
           " more characters of this text are not shown here]</i>";
}

}  // namespace

std::string BoundLongTexts(std::string_view html, std::size_t maxRun) {
    std::string bounded;
    std::size_t position = 0;
    while (position < html.size()) {
        const std::size_t tagStart = html.find('<', position);
        const std::size_t runEnd = tagStart == kNone ? html.size() : tagStart;
        const std::string_view run = html.substr(position, runEnd - position);
        // A run of no more bytes than maxRun has no more characters either.
        const std::size_t limit =
            run.size() > maxRun ? platform::Utf8OffsetAfterCharacters(run, maxRun) : run.size();
        if (limit < run.size()) {
            const std::size_t cut = CutPosition(run, limit);
            bounded += run.substr(0, cut);
            // Counts from the actual cut, so characters given up by moving it back are included.
            bounded += Note(platform::Utf8CharacterCount(run.substr(cut)));
        } else {
            bounded += run;
        }
        if (tagStart == kNone) break;
        const std::size_t tagEnd = html.find('>', tagStart);
        // A tag that is never closed is copied through to the end of the page.
        const std::size_t next = tagEnd == kNone ? html.size() : tagEnd + 1;
        bounded += html.substr(tagStart, next - tagStart);
        position = next;
    }
    return bounded;
}

}  // namespace koralind::app
