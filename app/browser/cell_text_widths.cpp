/*
 * Measures a text by adding cached character advances, falling back to the whole text at the first
 * character outside the simple range.
 */
#include "app/browser/cell_text_widths.h"

#include <cmath>

namespace koralind::app {

TCellTextWidths::TCellTextWidths(const QFont& font) : metrics_(font) {
    advances_.fill(-1);
}

int TCellTextWidths::Of(const QString& text) {
    qreal width = 0;
    for (const QChar character : text) {
        const char16_t code = character.unicode();
        if (code < kFirstSimple || code >= kPastSimple) {
            return static_cast<int>(std::ceil(metrics_.horizontalAdvance(text)));
        }
        qreal& advance = advances_[code - kFirstSimple];
        if (advance < 0) advance = metrics_.horizontalAdvance(character);
        width += advance;
    }
    // Rounding happens once, on the sum: three advances of 5.4 give 17, not 18.
    return static_cast<int>(std::ceil(width));
}

}  // namespace koralind::app
