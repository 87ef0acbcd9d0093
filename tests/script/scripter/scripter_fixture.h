#pragma once

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "platform/variant.h"
#include "script/scripter/scripter.h"
#include "tests/script/scripter/error_recorder.h"

namespace koralind::script::testing {

// A scripter set to one language, its errors recorded in errors. A derived fixture registers
// its runner and bindings in its own SetUp, before calling this one, since the language is looked
// up among the registered runners.
class ScripterFixture : public ::testing::Test {
protected:
    explicit ScripterFixture(std::string language) : language_(std::move(language)) {}

    void SetUp() override {
        scripter.SetLanguage(language_);
        RecordErrors(scripter, errors);
    }

    platform::Variant Call(const std::string& name, std::vector<platform::Variant> args = {}) {
        platform::Variant result;
        scripter.CallRoutine(name, args, result);
        return result;
    }

    TQXScripter scripter{nullptr};
    std::vector<std::string> errors;

private:
    std::string language_;
};

}  // namespace koralind::script::testing
