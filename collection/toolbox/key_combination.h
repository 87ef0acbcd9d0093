#pragma once

#include <cstdint>
#include <string>

namespace koralind::collection::toolbox {

// A key combination of a recorded keyboard macro (the record type `tmacrorec` of scripts).
struct TMacroRec {
    bool alt = false;
    bool shift = false;
    bool ctrl = false;
    std::uint16_t key = 0;  // the key's character code; its low byte is the character shown
};

// "ALT + ", " Shift + " and " CTRL + " for the modifiers held, then the key's character; empty
// for no record.
std::string macrorectostr(const TMacroRec* record);

}  // namespace koralind::collection::toolbox
