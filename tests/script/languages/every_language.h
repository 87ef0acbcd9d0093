#pragma once

// What the tests that run one script in every language share: the runners registered once, and
// a case of a language with its script, named after the language.

#include <gtest/gtest.h>

#include <ostream>
#include <string>

#include "script/delphi/delphi_runner.h"
#include "script/host/ax_script_runner.h"
#include "script/javascript/javascript_engine.h"
#include "script/vbscript/vbs_active_script.h"

namespace koralind::script::testing {

inline void RegisterEveryLanguage() {
    static const bool registered = [] {
        delphi::RegisterDelphiScriptRunner();
        RegisterAxScriptRunners();
        vbscript::RegisterVbScriptEngine();
        javascript::RegisterJavaScriptEngine();
        return true;
    }();
    (void)registered;
}

struct LanguageCase {
    const char* language;
    const char* script;
};

inline void PrintTo(const LanguageCase& item, std::ostream* out) {
    *out << item.language;
}

inline std::string LanguageName(const ::testing::TestParamInfo<LanguageCase>& info) {
    return info.param.language;
}

}  // namespace koralind::script::testing
