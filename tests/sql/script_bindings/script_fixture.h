#pragma once

// A scripter of one language over the table tests' database "Test", with the database bindings
// registered and a form that owns what the scripts make.

#include <string>
#include <vector>

#include "platform/component.h"
#include "platform/variant.h"
#include "script/scripter/scripter.h"
#include "tests/sql/table_fixture.h"

namespace koralind::sql::script_bindings_test {

class ScriptTest : public table_test::TableTest {
protected:
    ScriptTest();
    ~ScriptTest() override;

    // Runs the routine Run of text in language; errors the script leaves unhandled are collected
    // in errors, those the scripter's error handler may continue after (handleErrors) too.
    platform::Variant Run(const std::string& language, const std::string& text);

    struct TReportedError {
        std::string Source;
        std::string Description;
    };
    std::vector<TReportedError> errors;
    // Whether the error handler lets the script go on after a failed native call.
    bool handleErrors = false;
    platform::TComponent owner{nullptr};
};

// A table component on the database "Test" opened on tableName; the C++ side of the scripts'
// work.
std::unique_ptr<TOSTRELTable> OpenTable(const std::string& tableName);

}  // namespace koralind::sql::script_bindings_test
