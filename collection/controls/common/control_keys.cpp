/*
 * Translates Qt key codes, modifiers and mouse buttons into the numbers and flags that the key and
 * mouse handlers receive.
 */
#include "collection/controls/common/control_keys.h"

namespace koralind::collection {

std::uint16_t VirtualKeyOf(int qtKey) {
    if ((qtKey >= Qt::Key_0 && qtKey <= Qt::Key_9) || (qtKey >= Qt::Key_A && qtKey <= Qt::Key_Z)) {
        return static_cast<std::uint16_t>(qtKey);  // the same numbers on both sides
    }
    if (qtKey >= Qt::Key_F1 && qtKey <= Qt::Key_F24) {
        // Qt numbers its function keys in sequence, so F1 gives 112, F5 gives 116 and F24 gives
        // 135.
        return static_cast<std::uint16_t>(112 + (qtKey - Qt::Key_F1));
    }
    switch (qtKey) {
        case Qt::Key_Backspace: return VK_BACK;
        case Qt::Key_Tab: return VK_TAB;
        case Qt::Key_Return:
        case Qt::Key_Enter: return VK_RETURN;
        case Qt::Key_Shift: return 16;
        case Qt::Key_Control: return 17;
        case Qt::Key_Alt: return 18;
        case Qt::Key_Escape: return VK_ESCAPE;
        case Qt::Key_Space: return VK_SPACE;
        case Qt::Key_PageUp: return 33;
        case Qt::Key_PageDown: return 34;
        case Qt::Key_End: return 35;
        case Qt::Key_Home: return 36;
        case Qt::Key_Left: return 37;
        case Qt::Key_Up: return 38;
        case Qt::Key_Right: return 39;
        case Qt::Key_Down: return 40;
        case Qt::Key_Insert: return VK_INSERT;
        case Qt::Key_Delete: return VK_DELETE;
        // RelayEvent checks for this 0 to tell a key without a number from one that a handler
        // swallowed.
        default: return 0;
    }
}

// Key events pass no buttons, so their state holds modifiers alone. In a Qt release event
// buttons() no longer includes the released button, so letting go of the left one gives a state
// without ssLeft.
TShiftState ShiftStateOf(Qt::KeyboardModifiers modifiers, Qt::MouseButtons buttons) {
    TShiftState state;
    if (modifiers & Qt::ShiftModifier) state.Include(TShiftStateFlag::ssShift);
    if (modifiers & Qt::AltModifier) state.Include(TShiftStateFlag::ssAlt);
    if (modifiers & Qt::ControlModifier) state.Include(TShiftStateFlag::ssCtrl);
    if (buttons & Qt::LeftButton) state.Include(TShiftStateFlag::ssLeft);
    if (buttons & Qt::RightButton) state.Include(TShiftStateFlag::ssRight);
    if (buttons & Qt::MiddleButton) state.Include(TShiftStateFlag::ssMiddle);
    return state;
}

}  // namespace koralind::collection
