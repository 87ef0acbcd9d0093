#pragma once

#include <string>
#include <vector>

#include "platform/component.h"
#include "platform/variant_convert.h"
#include "script/scripter/scripter.h"

namespace koralind::collection::testing {

// The script engine with its languages and the controls' bindings, registered once for the
// program (in a file of its own: the interpreter's headers do not mix with Qt's keywords); and a
// scripter whose errors a test reads.
void RegisterScripting();

class TestScripter {
public:
    explicit TestScripter(const std::string& language = "VBScript") {
        RegisterScripting();
        scripter.SetLanguage(language);
        scripter.OnError = [this](platform::TObject*, const script::ExcepInfo& info, std::int32_t,
                                  std::int32_t, bool& handled) {
            errors.push_back(info.bstrDescription);
            handled = false;
        };
    }
    std::string Call(const std::string& routine) {
        platform::Variant result;
        scripter.CallNoParamsMethod(routine, result);
        return platform::VarToStr(result);
    }

    script::TQXScripter scripter{nullptr};
    std::vector<std::string> errors;
};

}  // namespace koralind::collection::testing
