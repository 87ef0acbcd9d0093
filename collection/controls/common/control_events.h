#pragma once

#include <cstdint>
#include <functional>

#include "platform/enum_set.h"
#include "platform/object.h"

namespace koralind::collection {

// The input events of the controls as scripts see them: key codes are the platform's virtual-key
// numbers (control_keys.h), positions are client coordinates.

enum class TShiftStateFlag { ssShift, ssAlt, ssCtrl, ssLeft, ssRight, ssMiddle, ssDouble };
using TShiftState = platform::EnumSet<TShiftStateFlag>;

enum class TMouseButton { mbLeft, mbRight, mbMiddle };

// A handler may set key to 0 to swallow the key.
using TKeyEvent = std::function<void(platform::TObject* sender, std::uint16_t& key, TShiftState shift)>;
using TKeyPressEvent = std::function<void(platform::TObject* sender, char& key)>;
using TMouseEvent = std::function<void(platform::TObject* sender, TMouseButton button,
                                       TShiftState shift, std::int32_t x, std::int32_t y)>;
using TMouseMoveEvent = std::function<void(platform::TObject* sender, TShiftState shift,
                                           std::int32_t x, std::int32_t y)>;

}  // namespace koralind::collection
