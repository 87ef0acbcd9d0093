#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/variant_convert.h"
#include "script/vbscript/vbs_engine.h"

namespace koralind::script::vbscript::testing {

// An engine whose errors are recorded; by default an error ends the run.
struct EngineFixture {
    EngineFixture() {
        engine.SetErrorCallback([this](const VbsError& error) {
            errors.push_back(error);
            return continueAfterError;
        });
    }

    // Runs script and gives the text of its global variable r ("<error n>" when it failed).
    std::string Result(const std::string& script) {
        if (!engine.Run(script)) {
            return errors.empty() ? "<failed>"
                                  : "<error " + std::to_string(errors.back().Number()) + ">";
        }
        platform::Variant value;
        if (!engine.Evaluate("r", value)) return "<no r>";
        return platform::VarToStr(value);
    }

    VbsEngine engine;
    std::vector<VbsError> errors;
    bool continueAfterError = false;
};

// A script that leaves its answer in r, and the answer's text.
struct ResultCase {
    const char* name;
    const char* script;
    const char* expected;
};

inline std::string CaseName(const ::testing::TestParamInfo<ResultCase>& info) {
    return info.param.name;
}

// Each case runs in an engine of its own.
class ResultTest : public ::testing::TestWithParam<ResultCase> {
protected:
    void ExpectResult() {
        EngineFixture fixture;
        EXPECT_EQ(fixture.Result(GetParam().script), GetParam().expected) << GetParam().script;
    }
};

}  // namespace koralind::script::vbscript::testing
