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

class ExternalRoutinesTest : public ::testing::Test {
protected:
    void SetUp() override { RegisterDelphiScriptRunner(); }
    void TearDown() override { SetExternalCallsAllowed(false); }

    // A new scripter for each run: the runner takes the setting when it is made.
    Variant Run(const std::string& body) {
        TQXScripter scripter(nullptr);
        scripter.SetLanguage("DelphiScript");
        scripter.OnError = [this](platform::TObject*, const ExcepInfo& info, std::int32_t,
                                  std::int32_t, bool& handled) {
            errors.push_back(info.bstrDescription);
            handled = false;
        };
        scripter.SetScriptText("function Probe: Variant;\nvar lib, f;\nbegin\n" + body + "\nend;");
        Variant result;
        scripter.CallNoParamsMethod("Probe", result);
        return result;
    }

    std::vector<std::string> errors;
};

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
    Run("Result := LoadLibrary('/no/such/library.so');");
    EXPECT_THAT(errors,
                ElementsAre(HasSubstr("no_such_routine"), HasSubstr("Invalid library handle")));
    EXPECT_EQ(platform::VarToInteger(Run("Result := LoadLibrary('/no/such/library.so');")), 0);
}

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
            ADD_FAILURE() << c.text;
        } catch (const tokenizer::EParserError& error) {
            EXPECT_THAT(error.what(), HasSubstr(c.message)) << c.text;
        }
    }
}

}  // namespace
}  // namespace koralind::script::delphi
