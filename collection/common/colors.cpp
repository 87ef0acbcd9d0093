/*
 * Translates colours to and from text through one name table. Both directions scan the table first
 * and turn to numbers only when no name matches, so a value with a name is written by that name,
 * while its number is accepted as well. For example, "255" reads as 255, which is then written
 * back as "clRed".
 */
#include "collection/common/colors.h"

#include <cstdio>

#include "platform/number_text.h"
#include "platform/text_compare.h"

namespace koralind::collection {
namespace {

struct TColorName {
    TColor Color;
    const char* Name;
};

// The names settings files hold, in the order a colour is looked up: where two names share a
// value, the first is the one written.
constexpr TColorName kColorNames[] = {
    {clBlack, "clBlack"},
    {clMaroon, "clMaroon"},
    {clGreen, "clGreen"},
    {clOlive, "clOlive"},
    {clNavy, "clNavy"},
    {clPurple, "clPurple"},
    {clTeal, "clTeal"},
    {clGray, "clGray"},
    {clSilver, "clSilver"},
    {clRed, "clRed"},
    {clLime, "clLime"},
    {clYellow, "clYellow"},
    {clBlue, "clBlue"},
    {clFuchsia, "clFuchsia"},
    {clAqua, "clAqua"},
    {clWhite, "clWhite"},
    {kSystemColorBase | 0, "clScrollBar"},
    {kSystemColorBase | 1, "clBackground"},
    {kSystemColorBase | 2, "clActiveCaption"},
    {clInactiveCaption, "clInactiveCaption"},
    {kSystemColorBase | 4, "clMenu"},
    {kSystemColorBase | 5, "clWindow"},
    {clWindowFrame, "clWindowFrame"},
    {kSystemColorBase | 7, "clMenuText"},
    {kSystemColorBase | 8, "clWindowText"},
    {kSystemColorBase | 9, "clCaptionText"},
    {kSystemColorBase | 10, "clActiveBorder"},
    {kSystemColorBase | 11, "clInactiveBorder"},
    {kSystemColorBase | 12, "clAppWorkSpace"},
    {kSystemColorBase | 13, "clHighlight"},
    {kSystemColorBase | 14, "clHighlightText"},
    {kSystemColorBase | 15, "clBtnFace"},
    {clBtnShadow, "clBtnShadow"},
    {kSystemColorBase | 17, "clGrayText"},
    {kSystemColorBase | 18, "clBtnText"},
    {kSystemColorBase | 19, "clInactiveCaptionText"},
    {clBtnHighlight, "clBtnHighlight"},
    {kSystemColorBase | 21, "cl3DDkShadow"},
    {kSystemColorBase | 22, "cl3DLight"},
    {kSystemColorBase | 23, "clInfoText"},
    {kSystemColorBase | 24, "clInfoBk"},
    {clNone, "clNone"},
    {clDefault, "clDefault"},
};

}  // namespace

std::string ColorToString(TColor color) {
    // Whole values are compared, so a system colour matches only with its high bits set:
    // kSystemColorBase | 5 gives "clWindow", while plain 5 has no entry and becomes "$00000005".
    for (const TColorName& entry : kColorNames) {
        if (entry.Color == color) return entry.Name;
    }
    // Room for "$", eight digits and the terminating null, ten characters exactly; snprintf would
    // cut a longer format short.
    char text[10];
    // The cast prints a negative system colour as its bit pattern: kSystemColorBase | 30 gives
    // "$FF00001E".
    std::snprintf(text, sizeof text, "$%08X", static_cast<unsigned>(color));
    return text;
}

std::optional<TColor> StringToColor(std::string_view text) {
    for (const TColorName& entry : kColorNames) {
        if (platform::SameText(entry.Name, text)) return entry.Color;
    }
    std::int32_t value = 0;
    if (platform::TryStrToInt(text, value)) return value;
    return std::nullopt;
}

}  // namespace koralind::collection
