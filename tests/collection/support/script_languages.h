#pragma once

// Runs short scripts in the languages the collection's bindings serve, through a scripter as the
// program runs report and add-in scripts.

#include <string>
#include <vector>

#include "platform/component.h"
#include "platform/variant.h"

namespace koralind::collection::testing {

class ScriptLanguages {
public:
    ScriptLanguages();

    // Calls the routine Run of text in language and answers its result. Errors the script leaves
    // unhandled are collected in errors.
    platform::Variant Run(const std::string& language, const std::string& text);

    struct TReportedError {
        std::string Source;
        std::string Description;
    };
    std::vector<TReportedError> errors;
    // Named "Owner" in the scripts; owns what they create with it.
    platform::TComponent owner{nullptr};
};

}  // namespace koralind::collection::testing
