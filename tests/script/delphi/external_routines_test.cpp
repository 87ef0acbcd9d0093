// Native library routines called from DelphiScript: LoadLibrary, LoadExternalProc and the call,
// refused unless the program allows external calls; the declaration parser's errors.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/variant_convert.h"
#include "script/delphi/delphi_runner.h"
#include "script/delphi/external_declaration.h"
#include "script/external_libraries.h"
#include "script/scripter/scripter.h"
#include "script/tokenizer/parser_error.h"

namespace koralind::script::delphi {
namespace {

using platform::Variant;
using ::testing::ElementsAre;
using ::testing::HasSubstr;

// Runs script bodies through a full scripter and collects the error descriptions it reports. Tests
// that need native calls switch them on first, before Run makes the scripter.
class ExternalRoutinesTest : public ::testing::Test {
protected:
    void SetUp() override { RegisterDelphiScriptRunner(); }
    // The setting is not part of the fixture object and would carry over into the next test, so it
    // is switched off after each one, whether the test passed or not.
    void TearDown() override { SetExternalCallsAllowed(false); }

    // A new scripter for each run: the runner takes the setting when it is made.
    Variant Run(const std::string& body, const std::string& variables = "lib, f") {
        TQXScripter scripter(nullptr);
        scripter.SetLanguage("DelphiScript");
        // Descriptions are appended in the order they are reported, and handled stays false so the
        // scripter does not take the error as dealt with.
        scripter.OnError = [this](platform::TObject*, const ExcepInfo& info, std::int32_t,
                                  std::int32_t, bool& handled) {
            errors.push_back(info.bstrDescription);
            handled = false;
        };
        // The body becomes the inside of a function Probe with the given names as its local
        // variables. Assigning Result in the body is therefore what hands a value back to the
        // test.
        scripter.SetScriptText("function Probe: Variant;\nvar " + variables + ";\nbegin\n" + body +
                               "\nend;");
        Variant result;
        scripter.CallNoParamsMethod("Probe", result);
        return result;
    }

    // Grows over all the runs of one test, so a test that checks each case by itself clears it
    // before the run.
    std::vector<std::string> errors;
};

// The result packs both calls into one number: strlen of 'stamps' is 6, abs of -42 is 42, and 6 *
// 100 + 42 is 642. A wrong answer from either routine changes the sum.
constexpr const char* kLibcCalls =
    "lib := LoadLibrary('libc.so.6');\n"
    "f := LoadExternalProc(lib, 'strlen', 'function strlen(s: PChar): Cardinal; cdecl;');\n"
    "Result := f('stamps');\n"
    "f := LoadExternalProc(lib, 'abs', 'function abs(x: Integer): Integer; cdecl;');\n"
    "Result := Result * 100 + f(-42);\n"
    "FreeLibrary(lib);";

TEST_F(ExternalRoutinesTest, LibcRoutinesAreCalledWhenTheProgramAllowsIt) {
    SetExternalCallsAllowed(true);
    EXPECT_EQ(platform::VarToInteger(Run(kLibcCalls)), 642);
    EXPECT_TRUE(errors.empty());
}

TEST_F(ExternalRoutinesTest, EveryStepIsRefusedWithTheSettingOff) {
    // The second body skips LoadLibrary and passes a made-up handle, which shows that
    // LoadExternalProc is refused by itself and not just because loading failed earlier.
    // ElementsAre with one matcher also demands exactly one error for each body.
    for (const char* body :
         {kLibcCalls, "f := LoadExternalProc(1, 'abs', 'function abs(x: Integer): Integer;');"}) {
        errors.clear();
        Run(body);
        EXPECT_THAT(errors,
                    ElementsAre(HasSubstr("Calls of external library routines are not allowed")))
            << body;
    }
}

TEST_F(ExternalRoutinesTest, LookupFailuresSayWhy) {
    SetExternalCallsAllowed(true);
    Run("lib := LoadLibrary('libc.so.6');\n"
        "f := LoadExternalProc(lib, 'no_such_routine', 'procedure P;');");
    Run("f := LoadExternalProc(9999, 'abs', 'function abs(x: Integer): Integer;');");
    // A library that can't be loaded is not a script error: three runs leave two entries in
    // errors, from the missing routine and the unknown handle. The same call is run again below to
    // check that it returns 0 instead.
    Run("Result := LoadLibrary('/no/such/library.so');");
    EXPECT_THAT(errors,
                ElementsAre(HasSubstr("no_such_routine"), HasSubstr("Invalid library handle")));
    EXPECT_EQ(platform::VarToInteger(Run("Result := LoadLibrary('/no/such/library.so');")), 0);
}

// A var or out parameter passes the script's variable: what the routine stores there is the
// variable's value after the call, as the declared type gives it back. A value parameter and an
// expression stay as they were.
TEST_F(ExternalRoutinesTest, VarParametersAreWrittenBack) {
    SetExternalCallsAllowed(true);
    struct Case {
        const char* body;
        double expected;
    };
    // Each expected number combines the return value with the variable. For frexp of 8.0 that is
    // 0.5 * 10 + 4 = 9, and for modf of 3.25 it is 0.25 * 100 + 3 * 10 = 55. With e + 0 passed, e
    // keeps its 0 and x its 8, giving 80.
    const Case cases[] = {
        // 8 = 0.5 * 2^4
        {"f := LoadExternalProc(lib, 'frexp',\n"
         "  'function frexp(x: Double; var e: Integer): Double; cdecl;');\n"
         "e := 0;\nm := f(8.0, e);\nResult := m * 10 + e;",
         9},
        // 3.25 = 3 + 0.25
        {"f := LoadExternalProc(lib, 'modf',\n"
         "  'function modf(x: Double; out ip: Double): Double; cdecl;');\n"
         "m := f(3.25, e);\nResult := m * 100 + e * 10;",
         55},
        // A value parameter given a variable leaves it alone; an expression has no variable.
        {"f := LoadExternalProc(lib, 'frexp',\n"
         "  'function frexp(x: Double; var e: Integer): Double; cdecl;');\n"
         "x := 8.0;\ne := 0;\nm := f(x, e + 0);\nResult := x * 10 + e;",
         80},
        // const parameters go by address too, and are never written back.
        {"f := LoadExternalProc(lib, 'frexp',\n"
         "  'function frexp(x: Double; const e: Integer): Double; cdecl;');\n"
         "e := 7;\nm := f(8.0, e);\nResult := e;",
         7},
    };
    for (const Case& c : cases) {
        errors.clear();
        // Every body relies on this prefix for lib and on the shared variable list, so a new case
        // may use only lib, f, m, e and x.
        const Variant result = Run(std::string("lib := LoadLibrary('libm.so.6');\n") + c.body,
                                   "lib, f, m, e, x");
        // Exact comparison of doubles is fine here, because 0.5, 0.25 and the products made from
        // them have exact binary forms.
        EXPECT_EQ(platform::VarToDouble(result), c.expected) << c.body;
        EXPECT_TRUE(errors.empty()) << c.body << ": " << ::testing::PrintToString(errors);
    }
}

// The routine keeps its library loaded: after FreeLibrary the handle is gone, the routine still
// runs.
TEST_F(ExternalRoutinesTest, ARoutineOutlivesTheFreeingOfItsLibrary) {
    SetExternalCallsAllowed(true);
    // The first FreeLibrary must return true and the second false. Otherwise before is overwritten
    // with a marker text, which then fails the check that the version starts with "1.".
    const Variant result = Run(
        "lib := LoadLibrary('libz.so.1');\n"
        "f := LoadExternalProc(lib, 'zlibVersion', 'function zlibVersion: PChar; cdecl;');\n"
        "before := f();\n"
        "if not FreeLibrary(lib) then before := 'not freed';\n"
        "if FreeLibrary(lib) then before := 'freed twice';\n"
        "Result := before + '|' + f();",
        "lib, f, before");
    const std::string text = platform::VarToStr(result);
    const std::string version = text.substr(0, text.find('|'));
    EXPECT_THAT(version, ::testing::StartsWith("1."));
    // Both halves must be equal, so the call made after the library was freed has to give the same
    // string as the one before it.
    EXPECT_EQ(text, version + "|" + version);
    EXPECT_TRUE(errors.empty());
    // Looking up a routine through a freed handle is an error, unlike calling a routine that was
    // obtained while the handle was still valid.
    Run("lib := LoadLibrary('libz.so.1');\nFreeLibrary(lib);\n"
        "f := LoadExternalProc(lib, 'zlibVersion', 'function zlibVersion: PChar; cdecl;');");
    EXPECT_THAT(errors, ElementsAre(HasSubstr("Invalid library handle")));
}

// Modifiers and types belong to a whole group: in var A, B: Integer both names become separate
// entries, each by address and Int32. The next group starts afresh, so S has no flags.
TEST(ExternalDeclaration, GroupsModifiersResultAndConvention) {
    ExternalDeclaration d =
        ParseExternalDeclaration("procedure P(var A, B: Integer; S: PChar); stdcall;");
    ASSERT_EQ(d.Params.size(), 3u);
    EXPECT_FALSE(d.IsFunction);
    EXPECT_EQ(d.Params[0].Flags, kParamByAddress);
    EXPECT_EQ(d.Params[1].Flags, kParamByAddress);
    EXPECT_EQ(d.Params[1].Type.Kind, ExternalKind::Int32);
    EXPECT_EQ(d.Params[2].Flags, 0);
    EXPECT_EQ(d.Params[2].Type.Kind, ExternalKind::PChar);
    EXPECT_EQ(d.CallConv, ExternalCallConv::StdCall);

    // This text covers the lenient side of the parser: a const parameter without a type, a default
    // value that adds nothing to the entry checked here, type names in lower case, and no closing
    // semicolon. With two conventions given, the later one, pascal, is the result.
    d = ParseExternalDeclaration(
        "function F(const X; Y: dword = 3; Z: array of const): widestring; cdecl; pascal");
    ASSERT_EQ(d.Params.size(), 3u);
    EXPECT_EQ(d.Params[0].Type.Kind, ExternalKind::Untyped);
    EXPECT_EQ(d.Params[0].Flags, kParamConst);
    EXPECT_EQ(d.Params[1].Type.Kind, ExternalKind::UInt32);
    EXPECT_EQ(d.Params[2].Type.Kind, ExternalKind::ArrayOfConst);
    EXPECT_EQ(d.Params[2].Flags, kParamArray);
    EXPECT_EQ(d.Result.Kind, ExternalKind::PWideChar);
    EXPECT_EQ(d.CallConv, ExternalCallConv::Pascal);
}

TEST(ExternalDeclaration, ErrorsNameWhatIsWrong) {
    struct Case {
        const char* text;
        const char* message;
    };
    const Case cases[] = {
        {"begin P;", "PROCEDURE or FUNCTION expected but begin found"},
        {"procedure P = 1", "'(', ':' or ';' expected but = found"},
        {"procedure P: Integer;", "Procedure can't have a result type"},
        {"function F(X: TFoo): Integer;", "Unknown type: TFoo"},
        {"function F: TBar;", "Unknown type: TBar"},
    };
    for (const Case& c : cases) {
        try {
            ParseExternalDeclaration(c.text);
            // ADD_FAILURE records the miss and lets the loop go on to the next text. Only
            // EParserError is caught, so an exception of another type ends the test as a failure.
            ADD_FAILURE() << c.text;
        } catch (const tokenizer::EParserError& error) {
            EXPECT_THAT(error.what(), HasSubstr(c.message)) << c.text;
        }
    }
}

}  // namespace
}  // namespace koralind::script::delphi
