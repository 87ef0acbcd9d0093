#pragma once

#include <string>
#include <vector>

#include "script/scripter/scripter.h"

namespace koralind::script::testing {

// Records each error the scripter reports as "<description> <line>:<char>" and leaves it
// unhandled, so the call that met it still fails. errors must outlive the scripter's use.
inline void RecordErrors(TQXScripter& scripter, std::vector<std::string>& errors) {
    scripter.OnError = [&errors](platform::TObject*, const ExcepInfo& info, std::int32_t charNo,
                                 std::int32_t lineNo, bool& handled) {
        errors.push_back(info.bstrDescription + " " + std::to_string(lineNo) + ":" +
                         std::to_string(charNo));
        handled = false;
    };
}

}  // namespace koralind::script::testing
