#include "collection/toolbox/key_combination.h"

#include "script/builtin_routines.h"

namespace koralind::collection::toolbox {

std::string macrorectostr(const TMacroRec* record) {
    if (record == nullptr) return {};
    std::string text;
    if (record->alt) text += "ALT + ";
    if (record->shift) text += " Shift + ";
    if (record->ctrl) text += " CTRL + ";
    const auto character = static_cast<std::uint8_t>(record->key & 0xFF);
    // Key 0 is no key: a NUL would end the text for every reader after this one.
    if (character != 0) text += script::Chr(character);
    return text;
}

}  // namespace koralind::collection::toolbox
