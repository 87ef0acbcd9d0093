#include "collection/common/system_colors.h"

#include <QGuiApplication>
#include <QPalette>

namespace koralind::collection {
namespace {

struct TSystemRole {
    QPalette::ColorGroup Group;
    QPalette::ColorRole Role;
};

// The palette entry that plays the part of each system colour, by its number.
constexpr TSystemRole kSystemRoles[] = {
    {QPalette::Active, QPalette::Mid},                // scroll bar
    {QPalette::Active, QPalette::Window},             // desktop background
    {QPalette::Active, QPalette::Highlight},          // active caption
    {QPalette::Inactive, QPalette::Highlight},        // inactive caption
    {QPalette::Active, QPalette::Window},             // menu
    {QPalette::Active, QPalette::Base},               // window
    {QPalette::Active, QPalette::Shadow},             // window frame
    {QPalette::Active, QPalette::WindowText},         // menu text
    {QPalette::Active, QPalette::Text},               // window text
    {QPalette::Active, QPalette::HighlightedText},    // caption text
    {QPalette::Active, QPalette::Window},             // active border
    {QPalette::Inactive, QPalette::Window},           // inactive border
    {QPalette::Active, QPalette::Dark},               // application work space
    {QPalette::Active, QPalette::Highlight},          // highlight
    {QPalette::Active, QPalette::HighlightedText},    // highlighted text
    {QPalette::Active, QPalette::Button},             // button face
    {QPalette::Active, QPalette::Dark},               // button shadow
    {QPalette::Disabled, QPalette::Text},             // grey text
    {QPalette::Active, QPalette::ButtonText},         // button text
    {QPalette::Inactive, QPalette::HighlightedText},  // inactive caption text
    {QPalette::Active, QPalette::Light},              // button highlight
    {QPalette::Active, QPalette::Shadow},             // 3-D dark shadow
    {QPalette::Active, QPalette::Midlight},           // 3-D light
    {QPalette::Active, QPalette::ToolTipText},        // tool tip text
    {QPalette::Active, QPalette::ToolTipBase},        // tool tip background
};

QColor SystemColor(std::uint32_t number, const QPalette& palette) {
    if (number >= std::size(kSystemRoles)) return palette.color(QPalette::Active, QPalette::Base);
    const TSystemRole& role = kSystemRoles[number];
    return palette.color(role.Group, role.Role);
}

}  // namespace

QColor ToQColor(TColor color, const QPalette& palette) {
    if (color == -1) return SystemColor(5, palette);
    if (color == clNone) return QColor(Qt::transparent);
    if (color == clDefault) return QColor(Qt::black);
    const auto bits = static_cast<std::uint32_t>(color);
    const std::uint32_t form = bits & 0xFF000000u;
    if (form == 0xFF000000u || form == 0x80000000u) return SystemColor(bits & 0xFFu, palette);
    return QColor(static_cast<int>(bits & 0xFF), static_cast<int>((bits >> 8) & 0xFF),
                  static_cast<int>((bits >> 16) & 0xFF));
}

QColor ToQColor(TColor color) {
    return ToQColor(color, QGuiApplication::palette());
}

TColor FromQColor(const QColor& color) {
    return static_cast<TColor>(static_cast<std::uint32_t>(color.red()) |
                               (static_cast<std::uint32_t>(color.green()) << 8) |
                               (static_cast<std::uint32_t>(color.blue()) << 16));
}

}  // namespace koralind::collection
