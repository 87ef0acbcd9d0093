#pragma once

#include <QColor>
#include <QPalette>
#include <cstdint>

namespace koralind::collection {

// The platform's colour number as scripts and templates give it: 0x00BBGGRR for a colour, or a
// system colour (0x80000000 + the index of a colour of the desktop's scheme).
using TColor = std::int32_t;

inline constexpr TColor clBlue = 0x00FF0000;
inline constexpr TColor clBlack = 0x00000000;
inline constexpr TColor clBtnShadow = static_cast<TColor>(0x80000010);
inline constexpr TColor clBtnHighlight = static_cast<TColor>(0x80000014);
inline constexpr TColor clBtnFace = static_cast<TColor>(0x8000000F);
inline constexpr TColor clWindow = static_cast<TColor>(0x80000005);
inline constexpr TColor clWindowText = static_cast<TColor>(0x80000008);
inline constexpr TColor clWindowFrame = static_cast<TColor>(0x80000006);
inline constexpr TColor clInactiveCaption = static_cast<TColor>(0x80000003);

// The colour a number stands for; system colours are read from palette.
QColor ToQColor(TColor color, const QPalette& palette);
// The number of an explicit colour.
TColor FromQColor(const QColor& color);

}  // namespace koralind::collection
