#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace koralind::collection {

// A colour as templates, settings files and scripts give it: 0x00BBGGRR for a colour of its own,
// 0xFF0000nn for the n-th system colour (negative as a signed number), and two special values.
// Numbers written with the older system-colour form 0x800000nn name the same system colours.
using TColor = std::int32_t;

inline constexpr TColor clBlack = 0x000000;
inline constexpr TColor clMaroon = 0x000080;
inline constexpr TColor clGreen = 0x008000;
inline constexpr TColor clOlive = 0x008080;
inline constexpr TColor clNavy = 0x800000;
inline constexpr TColor clPurple = 0x800080;
inline constexpr TColor clTeal = 0x808000;
inline constexpr TColor clGray = 0x808080;
inline constexpr TColor clSilver = 0xC0C0C0;
inline constexpr TColor clRed = 0x0000FF;
inline constexpr TColor clLime = 0x00FF00;
inline constexpr TColor clYellow = 0x00FFFF;
inline constexpr TColor clBlue = 0xFF0000;
inline constexpr TColor clFuchsia = 0xFF00FF;
inline constexpr TColor clAqua = 0xFFFF00;
inline constexpr TColor clWhite = 0xFFFFFF;

// System colour n is kSystemColorBase | n.
inline constexpr TColor kSystemColorBase = static_cast<TColor>(0xFF000000u);
inline constexpr TColor clInactiveCaption = kSystemColorBase | 3;
inline constexpr TColor clWindow = kSystemColorBase | 5;
inline constexpr TColor clWindowFrame = kSystemColorBase | 6;
inline constexpr TColor clWindowText = kSystemColorBase | 8;
inline constexpr TColor clBtnFace = kSystemColorBase | 15;
inline constexpr TColor clBtnShadow = kSystemColorBase | 16;
inline constexpr TColor clBtnHighlight = kSystemColorBase | 20;

inline constexpr TColor clNone = 0x1FFFFFFF;
inline constexpr TColor clDefault = 0x20000000;

// The colour's name ("clRed", "clWindow") when it has one, else "$" and its eight hexadecimal
// digits in upper case ("$00888888").
std::string ColorToString(TColor color);
// A colour name (without regard to case) or an integer in the platform's syntax ("$00888888",
// "255"); none for anything else.
std::optional<TColor> StringToColor(std::string_view text);

}  // namespace koralind::collection
