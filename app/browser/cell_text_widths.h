#pragma once

#include <QFontMetricsF>
#include <QString>
#include <array>

namespace koralind::app {

// The widths of cell texts in one font, for fitting columns to their values. Shaping every value
// of a page of records whole is most of what fitting the columns costs; a text of Latin letters,
// digits and signs is as wide as its characters' advances together (kerning only narrows it), so
// each such character is measured once. Any other text is measured whole.
class TCellTextWidths {
public:
    explicit TCellTextWidths(const QFont& font);

    // The text's width in whole pixels, rounded up.
    int Of(const QString& text);

private:
    static constexpr char16_t kFirstSimple = 0x20;
    // Up to the end of Latin Extended-B: letters that stand alone, with no combining marks.
    static constexpr char16_t kPastSimple = 0x250;

    QFontMetricsF metrics_;
    // Advances of the simple characters measured so far; negative until measured.
    std::array<qreal, kPastSimple - kFirstSimple> advances_;
};

}  // namespace koralind::app
