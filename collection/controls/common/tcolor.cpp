/*
 * Converts between the packed colour number, with red in its lowest byte, and QColor. A top byte
 * of 0x80 sends the number to the palette lookup; otherwise its three low bytes are the colour.
 */
#include "collection/controls/common/tcolor.h"

namespace koralind::collection {
namespace {

QColor SystemColor(std::uint32_t index, const QPalette& palette) {
    switch (index) {
        case 3: return palette.color(QPalette::Inactive, QPalette::Highlight);  // inactive caption
        case 5: return palette.color(QPalette::Base);                           // window
        case 6: return palette.color(QPalette::Shadow);                         // window frame
        case 8: return palette.color(QPalette::Text);                           // window text
        case 15: return palette.color(QPalette::Button);                        // button face
        case 16: return palette.color(QPalette::Dark);                          // button shadow
        case 18: return palette.color(QPalette::ButtonText);                    // button text
        case 20: return palette.color(QPalette::Light);                         // button highlight
        // An index not listed above gets the palette's window colour.
        default: return palette.color(QPalette::Window);
    }
}

}  // namespace

QColor ToQColor(TColor color, const QPalette& palette) {
    const auto bits = static_cast<std::uint32_t>(color);
    // 0x8000000F passes the test and gives index 15, the button colour; 0x00FF0000 does not and
    // gives red 0, green 0, blue 255.
    if ((bits & 0xFF000000u) == 0x80000000u) return SystemColor(bits & 0xFFu, palette);
    return QColor(static_cast<int>(bits & 0xFF), static_cast<int>((bits >> 8) & 0xFF),
                  static_cast<int>((bits >> 16) & 0xFF));
}

// Alpha is dropped, and a system colour converted to QColor comes back as an explicit number.
TColor FromQColor(const QColor& color) {
    return static_cast<TColor>(static_cast<std::uint32_t>(color.red()) |
                               (static_cast<std::uint32_t>(color.green()) << 8) |
                               (static_cast<std::uint32_t>(color.blue()) << 16));
}

}  // namespace koralind::collection
