// The run-time expression evaluator: expressions evaluated against a compiled script and the
// runner's named items, without compiling them.

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>

#include "fake_host.h"
#include "platform/variant_convert.h"
#include "script/delphi/delphi_runner.h"

namespace koralind::script::delphi {
namespace {

using platform::Variant;

// Each test gets its own runner, already parsed and run, so the expected values rest on the state
// SetUp leaves: Count is 2, Name is 'Ann', and both Form1 and Host are known items.
class ExpressionEvaluatorTest : public ::testing::Test {
protected:
    void SetUp() override {
        RegisterDelphiScriptRunner();
        ASSERT_TRUE(
            runner.ParseScript("const Limit = 40;\n"
                               "var Count, Name;\n"
                               "procedure Touch; begin Count := Count + 1; end;\n"
                               "function Twice(x): Integer; begin Result := 2 * x; end;\n"
                               "function Sum(a, b): Integer; begin Result := a + b; end;\n"
                               "begin Count := 2; Name := 'Ann'; end."));
        Variant ignored;
        // Running the script executes its main block, which is what gives Count and Name their
        // values. The named items are added only afterwards, so expressions must find them when
        // they are evaluated.
        runner.Run(ignored);
        form->AddProperty("Caption", Variant("Stamps"));
        // Form1 is added with false and Host with true. That flag is why the cases read Caption
        // only through Form1, while Version works both bare and as Host.Version.
        runner.AddItem("Form1", false, form);
        auto host = std::make_shared<testing::FakeObject>();
        host->AddProperty("Version", Variant(12));
        runner.AddItem("Host", true, host);
    }

    Variant Eval(const std::string& text) {
        Variant result;
        runner.EvaluateExpression(text, result);
        return result;
    }

    // Returns the exception's text. The fixed text for a run without an exception matches no
    // expected message, so an expression that wrongly succeeds fails the comparison.
    std::string Error(const std::string& text) {
        try {
            Eval(text);
        } catch (const std::exception& error) {
            return error.what();
        }
        return "no error";
    }

    TDelphiRunner runner{nullptr, "evaluator"};
    std::shared_ptr<testing::FakeObject> form = std::make_shared<testing::FakeObject>();
};

TEST_F(ExpressionEvaluatorTest, Values) {
    struct Case {
        const char* text;
        const char* value;
    } const cases[] = {
        {"1 + 2 * 3", "7"},
        {"(1 + 2) * 3", "9"},
        {"7 div 2", "3"},
        {"7 mod 2", "1"},
        {"7 / 2", "3.5"},
        {"1 shl 4 or 1", "17"},
        {"6 and 3 xor 1", "3"},
        {"2 < 3", "True"},
        {"2 <= 2", "True"},
        {"3 <> 3", "False"},
        {"3 >= 4", "False"},
        {"not True", "False"},
        {"-(2 + 3)", "-5"},
        {"+4", "4"},
        {"'it''s'", "it's"},
        {"nil", "0"},
        {"$FF", "255"},
        {"$FFFFFFFF", "-1"},
        {"1.5 * 2", "3"},
        {"TRUE", "True"},
        {"Limit + 2", "42"},
        {"Count * 10", "20"},
        {"Name + '!'", "Ann!"},
        {"Twice(Limit) + 1", "81"},
        {"Sum(1, 2)", "3"},
        {"Form1.Caption", "Stamps"},
        {"Version", "12"},
        {"Host.Version", "12"},
        {"1 + 1 trailing text", "2"},
    };
    // Results are compared as text, so 1.5 * 2 is expected as 3 with no decimals. Two cases pin
    // precedence: 1 shl 4 or 1 is 16 or 1, giving 17, and 6 and 3 xor 1 is 2 xor 1, giving 3.
    for (const auto& c : cases) {
        EXPECT_EQ(platform::VarToStr(Eval(c.text)), c.value) << c.text;
    }
    EXPECT_NEAR(platform::VarToDouble(Eval("pi")), 3.1415926535897932385, 1e-15);
    EXPECT_TRUE(platform::VarIsEmpty(Eval("")));
    // Evaluating calls nothing it is not asked to.
    EXPECT_EQ(platform::VarToInteger(Eval("Count")), 2);
}

TEST_F(ExpressionEvaluatorTest, Errors) {
    struct Case {
        const char* text;
        const char* message;
    } const cases[] = {
        {"2147483648", "'2147483648' is not a valid integer value"},
        {"$", "'$' is not a valid integer value"},
        {"Touch", "Can't evaluate : Touch at Line:1, Char:1. "},
        {"Missing + 1", "Undeclared identifier: Missing"},
        {"Sum(1)", "Bad parameters count"},
        {"Count.Size", "Object type required at Line:1, Char:7. "},
        {"Form1.Nothing", "Nothing : Property does not exist"},
        {"(1 + 2", ") expected at Line:2, Char:1. "},
        {"begin", "Unexpected symbol : begin"},
        {"* 2", "Unexpected symbol : *"},
    };
    // Positions count from 1: in Count.Size the name after the dot starts at character 7. For the
    // unclosed bracket the text has run out, and the error is placed at the start of the line
    // after it. 2147483648 is one more than a signed 32-bit integer holds.
    for (const auto& c : cases) {
        EXPECT_EQ(Error(c.text), c.message) << c.text;
    }
}

}  // namespace
}  // namespace koralind::script::delphi
