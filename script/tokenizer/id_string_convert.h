#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "platform/object.h"

namespace koralind::script::tokenizer {

// Between the DelphiScript reserved words and their ID_ numbers (ID_absolute 0 … ID_xor 102, in
// alphabetical order), as the compiler's tables number them.
class TQXIDStringConvert : public platform::TObject {
public:
    static const platform::TClassInfo& StaticClassInfo();
    const platform::TClassInfo& ClassInfo() const override { return StaticClassInfo(); }

    // The word in lower case; empty for a number no word has.
    std::string IDToString(std::int32_t id) const;
    // The number of the word (without regard to case); -1 for any other text.
    std::int32_t StringToID(std::string_view word) const;
};

}  // namespace koralind::script::tokenizer
