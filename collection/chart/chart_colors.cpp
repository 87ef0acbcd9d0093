/*
 * Resolves a scheme and colour index to a colour, from the INI file where it has a readable entry
 * and from a built-in table otherwise. TColorSchemeFile keeps only the file's name and opens the
 * file anew for each read or write, while ReadScheme yields a snapshot that answers later lookups
 * without the file.
 */
#include "collection/chart/chart_colors.h"

#include "collection/common/ini_file.h"

namespace koralind::collection::chart {
namespace {

// Colours above index 10 share one grey.
constexpr TColor kHigherIndexColor = 0x888888;

}  // namespace

TColor DefaultSchemeColor(std::int32_t index) {
    switch (index) {
        case 0:
        case 9:
            return clBlack;
        case 1:
            return clLime;
        case 2:
            return clBlue;
        case 3:
            return clRed;
        case 4:
            return clGreen;
        case 5:
            return clMaroon;
        case 6:
            return clOlive;
        case 7:
            return clSilver;
        case 8:
            return clTeal;
        case 10:
            return clAqua;
        case -1:
        case -2:
            return clWhite;
        default:
            // Index 11 and up give the grey; what remains is below -2 and gives white, like the
            // backgrounds.
            return index > 10 ? kHigherIndexColor : clWhite;
    }
}

std::string SchemeSection(std::int32_t scheme) {
    return "Scheme" + std::to_string(scheme);
}

TColor TColorScheme::Color(std::int32_t index) const {
    // ReadScheme stores only entries that parsed as colours, so a miss covers both an absent key
    // and an unreadable value.
    const auto found = colors_.find(std::to_string(index));
    return found != colors_.end() ? found->second : DefaultSchemeColor(index);
}

TColorSchemeFile::TColorSchemeFile(std::string_view fileName)
    : fileName_(TIniFile(fileName).FileName()) {}

TColor TColorSchemeFile::Read(std::int32_t scheme, std::int32_t index) const {
    const std::optional<std::string> text =
        TIniFile(fileName_).ReadValue(SchemeSection(scheme), std::to_string(index));
    const std::optional<TColor> color = text ? StringToColor(*text) : std::nullopt;
    return color ? *color : DefaultSchemeColor(index);
}

TColorScheme TColorSchemeFile::ReadScheme(std::int32_t scheme) const {
    TColorScheme result;
    for (const auto& [name, value] : TIniFile(fileName_).ReadSection(SchemeSection(scheme))) {
        const std::optional<TColor> color = StringToColor(value);
        // When a key is repeated, its first readable colour wins; an unreadable one before it does
        // not block it.
        if (color && !result.colors_.contains(name)) result.colors_[name] = *color;
    }
    return result;
}

void TColorSchemeFile::Write(std::int32_t scheme, std::int32_t index, TColor color) {
    TIniFile(fileName_).WriteString(SchemeSection(scheme), std::to_string(index),
                                    ColorToString(color));
}

}  // namespace koralind::collection::chart
