// Bad scripts and the exact errors they get. Compiler errors go through the runner's error road
// and read "Syntax error at Line: %d  Char: %d\r\n%s" (0-based line, the column just after the
// current token); tokenizer errors carry the tokenizer's 1-based " at Line:%d, Char:%d. " and
// bypass the runner.

#include <gtest/gtest.h>

#include "fake_host.h"
#include "platform/abort.h"
#include "script/delphi/errors.h"
#include "script/tokenizer/parser_error.h"

namespace koralind::script::delphi::testing {
namespace {

// One script and the single error it must give. The message is the bare description; the tests add
// the position text around it in the form their error class uses.
struct ErrorCase {
    const char* source;
    int line;
    int column;
    const char* message;
};

const ErrorCase kCompilerErrors[] = {
    {"var x; begin x := 4294967296; end.", 0, 28, "Invalid constant"},
    {"begin x := ; end.", 0, 12, "Expression expected but ; found"},
    {"begin repeat if a then b until c; end.", 0, 30, "Else expected"},
    {"procedure P(a: Integer = 1; b: Integer); begin end;", 0, 39,
     "Default value required for 'b'"},
    {"procedure Outer; var v: Integer; procedure Inner; begin v := 1; end; begin end;", 0, 57,
     "Can't access top level variable"},
    {"procedure Outer; procedure A; begin end; procedure B; begin A; end; begin B; end;", 0, 61,
     "Can't access top level variable"},
    {"label L; begin goto L; end.", 0, 26, "Label declared and referenced, but not set"},
    {"var x, y; begin x := y / 0; end.", 0, 27, "Division by zero"},
    {"begin raise Exception.Create('x'); end.", 0, 21, "; expected"},
    {"begin try except on E: Exception do ; end; end.", 0, 21, "; expected"},
    {"begin break; end.", 0, 12, "Break outside of loop"},
    {"begin continue; end.", 0, 15, "Continue outside of loop"},
    {"begin goto M; end.", 0, 12, "Label <M> not defined"},
    {"begin x := 'abc", 0, 15, "Unterminated string"},
    {"procedure P: Integer; begin end;", 0, 12, "Procedure can't have a result type"},
    {"procedure P; foo; begin end;", 0, 16, "Unknown directive : foo"},
    {"begin for 1 := 1 to 2 do; end.", 0, 11, "Variable name expected"},
    {"begin for q := 1 to 2 do; end.", 0, 11, "Variable <q> not defined"},
    {"var i; begin for i = 1 to 2 do; end.", 0, 20, ": expected"},
    {"var i; begin for i := 1 upto 2 do; end.", 0, 28, "TO or  DOWNTO expected"},
    {"var x; begin case x of 1 2: ; end; end.", 0, 26, ", or  : expected"},
    {"var x; begin case x of 5..1: ; end; end.", 0, 28, "Low bound exceeds high bound"},
    {"var x; begin while x x := 1; end.", 0, 22, "Do expected"},
    {"begin try x := 1; y := 2; end.", 0, 29, "EXCEPT or FINALLY expected"},
    {"label L, L; begin end.", 0, 10, "Label <L> already defined"},
    {"label L L; begin end.", 0, 9, "',' or  ';' expected"},
    {"function F(x): Integer; begin end; begin x := F(1, 2); end.", 0, 52, "Bad parameters count"},
    {"procedure P(a, b); begin end; begin P(1); end.", 0, 41, "Bad parameters count"},
    {"procedure P; begin end; begin x := P; end.", 0, 36, "Invalid procedure usage"},
    {"program; begin end.", 0, 8, "Program name expected"},
    {"type T = (a, b); begin end.", 0, 10, "Only class declarations allowed"},
    {"type T class end; begin end.", 0, 12, "T declaration  error"},
    {"var a: array[1..x] of Integer; begin end.", 0, 18, "Constant expression expected"},
    {"begin x := (1 + 2; end.", 0, 18, ") expected"},
    {"begin x := []; end.", 0, 13, "Expression expected but ] found"},
    {"function F; forward; begin F; end.", 0, 33, "Procedure F not found"},
    {"begin\n  x := 1;\n  y := ;\nend.", 2, 8, "Expression expected but ; found"},
};

// In these cases the position is the first character of the current token, not the place after it:
// in "type 5" the 5 is character 6 counted from 1. The same wording can occur in both tables:
// reversed bounds in a case label go through the runner, while reversed array bounds in a
// declaration are raised by the tokenizer.
const ErrorCase kTokenizerErrors[] = {
    {"const c: Integer = 1;", 1, 8, "Typed constants aren't supported"},
    {"procedure P(var a: Integer = 1); begin end;", 1, 31,
     "Default parameter 'a' must be by value or const"},
    {"type TC = class property X: Integer; end;", 1, 17, "Properties are not supported"},
    {"type 5", 1, 6, "Identifier expected but 5 found"},
    {"var a: array[3..1]; begin end.", 1, 18, "Low bound exceeds high bound"},
    {"goto", 1, 1, "Error in declaration block"},
};

// The fixture has no state; it exists to bind the table to its test. The tokenizer cases need a
// suite of their own because they expect another exception class and an untouched host.
class CompilerErrors : public ::testing::TestWithParam<ErrorCase> {};

TEST_P(CompilerErrors, ReportsMessageAndPositionThroughTheRunner) {
    const ErrorCase& c = GetParam();
    FakeHost host;
    THalCompiler compiler(c.source, &host, nullptr);
    try {
        compiler.Compile();
        // Reached only when the bad script compiles. An exception of an unrelated type is not
        // caught below and fails the test as well.
        FAIL() << "compiled: " << c.source;
    } catch (const ECompilerError& error) {
        // The full text is compared, including the two spaces before "Char" and the line break,
        // for example "Syntax error at Line: 0  Char: 12", then CR LF, then the message.
        EXPECT_EQ(std::string(error.what()), "Syntax error at Line: " + std::to_string(c.line) +
                                                 "  Char: " + std::to_string(c.column) + "\r\n" +
                                                 c.message);
    }
    // Stops the test here if nothing was reported, since the next lines read the first entry.
    // Exactly one entry also shows that compilation ended at the first error and reported it once.
    ASSERT_EQ(host.errors.size(), 1u);
    // The host gets the bare message with the position in separate fields, not the combined text
    // that the exception carries.
    EXPECT_EQ(host.errors[0].description, c.message);
    EXPECT_EQ(host.errors[0].line, c.line);
    EXPECT_EQ(host.errors[0].column, c.column);
}

INSTANTIATE_TEST_SUITE_P(Table, CompilerErrors, ::testing::ValuesIn(kCompilerErrors));

class TokenizerErrors : public ::testing::TestWithParam<ErrorCase> {};

TEST_P(TokenizerErrors, BypassTheRunner) {
    const ErrorCase& c = GetParam();
    FakeHost host;
    THalCompiler compiler(c.source, &host, nullptr);
    try {
        compiler.Compile();
        FAIL() << "compiled: " << c.source;
    } catch (const tokenizer::EParserError& error) {
        // The position follows the message here, and the trailing space is part of the text:
        // "Identifier expected but 5 found at Line:1, Char:6. ".
        EXPECT_EQ(std::string(error.what()), std::string(c.message) +
                                                 " at Line:" + std::to_string(c.line) +
                                                 ", Char:" + std::to_string(c.column) + ". ");
    }
    // The host was passed to the compiler but must not have heard of the error.
    EXPECT_TRUE(host.errors.empty());
}

INSTANTIATE_TEST_SUITE_P(Table, TokenizerErrors, ::testing::ValuesIn(kTokenizerErrors));

TEST(CompilerErrorRoad, HandledOrSilentErrorsEndSilently) {
    FakeHost handled;
    // Returning true marks the error as handled. The compilation still cannot go on, so it ends
    // with EAbort instead of ECompilerError.
    handled.onError = [](const ExcepInfo&) { return true; };
    EXPECT_THROW(THalCompiler("begin x := ; end.", &handled, nullptr).Compile(), platform::EAbort);
    FakeHost silent;
    silent.silent = true;
    EXPECT_THROW(THalCompiler("begin x := ; end.", &silent, nullptr).Compile(), platform::EAbort);
    // Silence changes the exception, not the reporting: the host still receives the error once.
    EXPECT_EQ(silent.errors.size(), 1u);
}

TEST(CompilerErrorRoad, StrictCheckRefusesUnknownNames) {
    FakeHost host;
    // Without the strict check an undeclared name is accepted at compile time; the same script is
    // refused once strict is set.
    EXPECT_NO_THROW(CompileScript("var x; begin x := y; end.", &host));
    host.strict = true;
    try {
        THalCompiler("var x; begin x := y; end.", &host, nullptr).Compile();
        FAIL();
    } catch (const ECompilerError& error) {
        // Message() gives the description without the position text that what() puts in front of
        // it.
        EXPECT_EQ(error.Message(), "Unknown identifier: y");
    }
    // Strict checking does not refuse Host, and the member name after the dot is not rejected as
    // an unknown identifier either.
    EXPECT_NO_THROW(THalCompiler("begin Host.Print(1); end.", &host, nullptr).Compile());
}

TEST(CompilerErrorRoad, DeepNestingIsRefused) {
    // The expression is valid apart from its 5000 levels of parentheses, so only the depth can be
    // the reason for refusing it.
    const std::string source =
        "var x; begin x := " + std::string(5000, '(') + "1" + std::string(5000, ')') + "; end.";
    try {
        // There is no host here, and the error still reaches the caller as an ECompilerError.
        THalCompiler(source, nullptr, nullptr).Compile();
        FAIL();
    } catch (const ECompilerError& error) {
        EXPECT_EQ(error.Message(), "Nesting too deep");
    }
}

}  // namespace
}  // namespace koralind::script::delphi::testing
