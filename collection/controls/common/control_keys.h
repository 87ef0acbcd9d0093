#pragma once

#include <QMouseEvent>
#include <cstdint>

#include "collection/controls/common/control_events.h"

namespace koralind::collection {

// The platform's virtual-key numbers of the keys the controls and scripts name.
inline constexpr std::uint16_t VK_BACK = 8;
inline constexpr std::uint16_t VK_TAB = 9;
inline constexpr std::uint16_t VK_RETURN = 13;
inline constexpr std::uint16_t VK_ESCAPE = 27;
inline constexpr std::uint16_t VK_SPACE = 32;
inline constexpr std::uint16_t VK_INSERT = 45;
inline constexpr std::uint16_t VK_DELETE = 46;

// Qt's key as a virtual-key number; 0 for a key without one.
std::uint16_t VirtualKeyOf(int qtKey);
TShiftState ShiftStateOf(Qt::KeyboardModifiers modifiers, Qt::MouseButtons buttons = {});

}  // namespace koralind::collection
