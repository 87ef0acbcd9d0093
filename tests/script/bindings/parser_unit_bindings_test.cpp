/*
 * Exercises the tokenizer bindings the way a script reaches them, through dispatch calls by name.
 * Global names are read from NullWrapper, while parser members go through the dispatch that
 * GetObjectDispatch gives for a parser on the test's stack. A parser keeps its position between
 * calls, so the order of calls inside a test matters: an answer depends on the tokens already
 * read. Token texts come back through a by-reference Variant, other answers as the call's result.
 */
#include "script/bindings/parser_unit_bindings.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/variant_array.h"
#include "platform/variant_convert.h"
#include "script/comp_wrapper.h"
#include "script/object_bridge.h"
#include "script/registry.h"
#include "script/tokenizer/include_parser.h"
#include "script/tokenizer/language_parsers.h"
#include "script/tokenizer/python_parser.h"
#include "tests/script/fake_classes.h"

namespace koralind::script {
namespace {

using platform::Variant;
using testing::Call;
using testing::Put;

class ParserUnitBindings : public ::testing::Test {
protected:
    // Runs before each test, so within one process the registration is repeated.
    void SetUp() override { RegisterParserUnitBindings(); }

    // Serves constants, properties and methods alike. The check is EXPECT because a function that
    // returns a value cannot use ASSERT; a failed call is reported by name and the test goes on.
    Variant Get(const IDispatchRef& target, const std::string& name,
                std::vector<Variant> args = {}) {
        Variant result;
        EXPECT_EQ(Call(target, name, std::move(args), result), S_OK) << name;
        return result;
    }
};

TEST_F(ParserUnitBindings, ConstantsAsScriptsReadThem) {
    const IDispatchRef global = NullWrapper();
    struct Case {
        const char* name;
        std::int32_t value;
    } const cases[] = {
        {"tokNone", -1},      {"tokHtmlParam", 11},     {"psPerlLongString", 11},
        {"HASHSIZE", 256},    {"ID_absolute", 0},       {"ID_implementation", 40},
        {"ID_xor", 102},      {"IDJ_with", 57},         {"IDPerl_xor", 32},
        {"IDD_DEFINE", 0},    {"IDD_UNDEF", 10},        {"MaxIfDefLevel", 32},
        {"SqlWordsNum", 152}, {"cCppSuffixesSize", 17}, {"soRelease", 1},
        {"cDigit", 0},        {"cValidChar", 1 << 9},   {"cAnyChar", -1},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(platform::VarToInteger(Get(global, c.name)), c.value) << c.name;
    }
    EXPECT_EQ(platform::VarToStr(Get(global, "SErrStringsNotSet")), "Strings are not specified");
    // An exact total: adding or removing a registered constant means changing this number as well.
    EXPECT_EQ(ParserUnitEntryCounts().Constants, 257u);
}

TEST_F(ParserUnitBindings, RegistrationRunsOnce) {
    const TParserUnitEntryCounts before = ParserUnitEntryCounts();
    RegisterParserUnitBindings();
    const TParserUnitEntryCounts after = ParserUnitEntryCounts();
    EXPECT_EQ(after.Methods, before.Methods);
    EXPECT_EQ(after.Constants, before.Constants);
    // Without a lower bound, two counts of zero would also compare equal.
    EXPECT_GT(before.Methods, 60u);
    for (const char* name : {"TCustomQXParser", "TQXIncludeParser", "TDelphiParser",
                             "TQXIncludeTokenData", "TTokenData", "TSqlParser"}) {
        EXPECT_TRUE(IsClassRegistered(name)) << name;
    }
}

TEST_F(ParserUnitBindings, AScriptReadsTokens) {
    tokenizer::TDelphiParser parser;
    const IDispatchRef dispatch = GetObjectDispatch(&parser);
    ASSERT_EQ(Put(dispatch, "Strings", Variant("x:=1;\n  begin")), S_OK);
    EXPECT_EQ(platform::VarToInteger(Get(dispatch, "NextToken")), tokenizer::tokSymbol);
    Variant text;
    Get(dispatch, "TokenString", {Variant::ByRef(&text)});
    EXPECT_EQ(platform::VarToStr(text), "x");
    Variant peeked;
    EXPECT_EQ(platform::VarToInteger(Get(dispatch, "PeekTokenStr", {Variant::ByRef(&peeked)})),
              tokenizer::tokWhiteChar);
    EXPECT_EQ(platform::VarToStr(peeked), ":");
    EXPECT_TRUE(platform::VarToBoolean(Get(dispatch, "IsNextTokenChar", {Variant(":")})));
    // From x this passes over the colon, the equals sign and the 1 and stops on the semicolon,
    // which is why the peek that follows finds begin.
    EXPECT_EQ(platform::VarToInteger(Get(dispatch, "SkipTokens", {Variant(3)})),
              tokenizer::tokWhiteChar);
    EXPECT_TRUE(platform::VarToBoolean(
        Get(dispatch, "IsPeekTokenResWord", {Get(NullWrapper(), "ID_begin")})));
    Get(dispatch, "NextToken");
    // Both positions count from zero: begin stands on the second line after two spaces, giving 1
    // and 2. GetErrorPoint counts from one and puts the column first, giving 3 and 2.
    EXPECT_EQ(platform::VarToInteger(Get(dispatch, "LinePos")), 1);
    EXPECT_EQ(platform::VarToInteger(Get(dispatch, "TokenCharPos")), 2);
    EXPECT_EQ(platform::VarToInteger(Get(dispatch, "ResWordID")), 8);
    const Variant point = Get(dispatch, "GetErrorPoint");
    EXPECT_EQ(platform::VarToInteger(platform::VarArrayGet(point, {0})), 3);
    EXPECT_EQ(platform::VarToInteger(platform::VarArrayGet(point, {1})), 2);
    // begin was the last token, so the search reaches the end of the text and answers false.
    EXPECT_TRUE(platform::VarToBoolean(Get(dispatch, "SkipToResWord", {Variant(99)})) == false);
}

TEST_F(ParserUnitBindings, ScriptTextsAreCopied) {
    tokenizer::TModuleParser parser;
    const IDispatchRef dispatch = GetObjectDispatch(&parser);
    {
        std::string text = "{$IFDEF NO} a {$ELSE} b";
        ASSERT_EQ(Put(dispatch, "LinePtr", Variant(text)), S_OK);
        // Overwrites the characters before the string goes out of scope; a parser still pointing
        // into this buffer would not find b below.
        text.assign(text.size(), 'z');
    }
    // NO is not among the defines, so the a in the first branch is skipped and the b after $ELSE
    // is the token delivered.
    Get(dispatch, "NextValidToken");
    EXPECT_EQ(platform::VarToStr(Get(dispatch, "SourcePtr")), "");
    Variant text;
    Get(dispatch, "TokenString", {Variant::ByRef(&text)});
    EXPECT_EQ(platform::VarToStr(text), "b");
    EXPECT_FALSE(platform::VarToBoolean(Get(dispatch, "SkipFlag", {Variant(0)})));
    EXPECT_EQ(platform::VarToStr(Get(dispatch, "Defines")), "VER130\nWIN32\n");
    ASSERT_EQ(Put(dispatch, "Defines", Variant("A\nB")), S_OK);
    EXPECT_TRUE(parser.Defines().Contains("b"));
}

TEST_F(ParserUnitBindings, TokenizerErrorsReachTheScript) {
    tokenizer::TDelphiParser parser;
    const IDispatchRef dispatch = GetObjectDispatch(&parser);
    Put(dispatch, "Strings", Variant("x"));
    Get(dispatch, "NextToken");
    Variant result;
    ExcepInfo info;
    // An exception raised in the parser reaches the caller as DISP_E_EXCEPTION with its message in
    // info. The position counts from one, so x at the very start is Line:1, Char:1.
    EXPECT_EQ(Call(dispatch, "CheckChar", {Variant(";")}, result,
                   DISPATCH_METHOD | DISPATCH_PROPERTYGET, &info),
              DISP_E_EXCEPTION);
    EXPECT_NE(info.bstrDescription.find("'';'' expected at Line:1, Char:1."), std::string::npos)
        << info.bstrDescription;
    EXPECT_EQ(Call(dispatch, "PopState", {}, result, DISPATCH_METHOD | DISPATCH_PROPERTYGET, &info),
              DISP_E_EXCEPTION);
}

TEST_F(ParserUnitBindings, HandlersCalledAtTheEndOfTheTextReadNothing) {
    tokenizer::TPythonParser parser;
    const IDispatchRef dispatch = GetObjectDispatch(&parser);
    Put(dispatch, "Strings", Variant("'"));
    // This reads the lone quote, which is the whole text, so both handlers start at the end and
    // must answer tokEOF.
    Get(dispatch, "NextToken");
    EXPECT_EQ(platform::VarToInteger(Get(dispatch, "ParsePythonStrConst")), tokenizer::tokEOF);
    EXPECT_EQ(platform::VarToInteger(Get(dispatch, "ParseComment")), tokenizer::tokEOF);
}

TEST_F(ParserUnitBindings, OperationRecordsAreIndependentCopies) {
    const IDispatchRef global = NullWrapper();
    // Each read of the global name makes a fresh record, so the 1 written to first must not show
    // in second.
    const IDispatchRef first = VarToInterface(Get(global, "TQXOperationStorage"));
    const IDispatchRef second = VarToInterface(Get(global, "TQXOperationStorage"));
    ASSERT_TRUE(first && second);
    EXPECT_EQ(platform::VarToInteger(Get(first, "Operation")), 0);
    ASSERT_EQ(Put(first, "Operation", Variant(1)), S_OK);
    EXPECT_EQ(platform::VarToInteger(Get(first, "Operation")), 1);
    EXPECT_EQ(platform::VarToInteger(Get(second, "Operation")), 0);
}

TEST_F(ParserUnitBindings, FloatTextAndIncludeReaderMembers) {
    EXPECT_DOUBLE_EQ(
        platform::VarToDouble(Get(NullWrapper(), "GetFloatFromString", {Variant("1.5")})), 1.5);
    tokenizer::TQXIncludeParser parser;
    const IDispatchRef dispatch = GetObjectDispatch(&parser);
    // The list is split at semicolons and a slash is added only where one is missing: /a becomes
    // /a/, while /b/ stays as it is.
    Get(dispatch, "LoadUnitPaths", {Variant("/a;/b/")});
    EXPECT_EQ(platform::VarToStr(Get(dispatch, "UnitPaths")), "/a/\n/b/\n");
    Put(dispatch, "ParsedFileName", Variant("/x/main.pas"));
    EXPECT_EQ(platform::VarToStr(Get(dispatch, "GetParsedFileName")), "/x/main.pas");
    EXPECT_EQ(platform::VarToStr(Get(dispatch, "InclFiles")), "");
}

}  // namespace
}  // namespace koralind::script
