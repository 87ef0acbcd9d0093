/*
 * Checks how values are converted between host variants and script values, in both directions.
 * Small helper scripts report a value's type or text, hand it back unchanged, or evaluate an
 * expression, and the tests compare what returns with the expected variant. Later tests cover
 * dates, nested and two-dimensional arrays, and arrays that cannot be converted, where the call
 * must fail without harming the engine.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "js_engine_fixture.h"
#include "platform/variant_array.h"
#include "platform/variant_convert.h"

namespace koralind::script::javascript::testing {
namespace {

using platform::Variant;

class JsValuesTest : public JsEngineTest {
protected:
    void SetUp() override {
        JsEngineTest::SetUp();
        // typeOf handles null itself because typeof null is 'object' in JavaScript. make puts
        // parentheses around the text so that eval takes it as an expression.
        ASSERT_EQ(Load("function echo(v) { return v; }\n"
                       "function typeOf(v) { return v === null ? 'null' : typeof v; }\n"
                       "function text(v) { return String(v); }\n"
                       "function make(what) { return eval('(' + what + ')'); }\n"),
                  S_OK);
    }
};

TEST_F(JsValuesTest, VariantsArriveAsTheirScriptTypes) {
    struct Case {
        Variant value;
        std::string type;
        std::string text;
    };
    // Currency is an integer scaled by 10000, so 123456 arrives as 12.3456. Among the error
    // variants, the one that marks an omitted parameter becomes undefined, while another code,
    // such as 5, arrives as its number. A dispatch variant without an object becomes null.
    const Case cases[] = {
        {Variant(), "undefined", "undefined"},
        {Variant::Null(), "null", "null"},
        {Variant(std::int32_t{-7}), "number", "-7"},
        {Variant::FromSmallint(12), "number", "12"},
        {Variant::FromByte(255), "number", "255"},
        {Variant(2.5), "number", "2.5"},
        {Variant(1.5f), "number", "1.5"},
        {Variant::FromCurrency(123456), "number", "12.3456"},
        {Variant(true), "boolean", "true"},
        {Variant(false), "boolean", "false"},
        {Variant("Gr\xC3\xB6\xC3\x9F"
                 "e"),
         "string",
         "Gr\xC3\xB6\xC3\x9F"
         "e"},
        {Variant::FromOleStr("\xF0\x9F\x98\x80"), "string", "\xF0\x9F\x98\x80"},
        {Variant::FromError(platform::kDispParamNotFound), "undefined", "undefined"},
        {Variant::FromError(5), "number", "5"},
        {Variant::FromDispatch(nullptr), "null", "null"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(platform::VarToStr(Call("typeOf", {c.value})), c.type) << c.text;
        EXPECT_EQ(platform::VarToStr(Call("text", {c.value})), c.text) << c.type;
    }
}

TEST_F(JsValuesTest, ScriptValuesComeBackAsVariants) {
    struct Case {
        std::string expression;
        Variant expected;
    };
    const Case cases[] = {
        {"undefined", Variant()},
        {"null", Variant::Null()},
        {"42", Variant(std::int32_t{42})},
        {"-0", Variant(std::int32_t{0})},
        {"2147483647", Variant(std::int32_t{2147483647})},
        {"2147483648", Variant(2147483648.0)},
        {"0.25", Variant(0.25)},
        {"true", Variant(true)},
        {"'x' + 'y'", Variant::FromOleStr("xy")},
        {"'\\ud83d\\ude00'", Variant::FromOleStr("\xF0\x9F\x98\x80")},
        {"'\\ud83d'", Variant::FromOleStr("\xEF\xBF\xBD")},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(Call("make", {Variant(c.expression)}), c.expected) << c.expression;
    }
}

TEST_F(JsValuesTest, TextsKeepTheirCharactersAndLengthsCountCodeUnits) {
    ASSERT_EQ(Load("function len(s) { return s.length; }"), S_OK);
    // The emoji is four bytes in UTF-8 but two UTF-16 code units in script, and the umlaut is two
    // bytes but one unit, so length counts neither bytes nor characters.
    EXPECT_EQ(Call("len", {Variant("\xF0\x9F\x98\x80")}), Variant(std::int32_t{2}));
    EXPECT_EQ(Call("len", {Variant("\xC3\xA4")}), Variant(std::int32_t{1}));
    EXPECT_EQ(Call("echo", {Variant("a\xF0\x9F\x98\x80\xC3\xA4")}),
              Variant::FromOleStr("a\xF0\x9F\x98\x80\xC3\xA4"));
}

TEST_F(JsValuesTest, DatesTravelAsLocalDates) {
    // Date variants count days from 30 December 1899, with the time of day as the fraction:
    // 45678.75 is 18:00 on its day, and 2.0 is 1 January 1900.
    const double days[] = {45678.75, 2.0, 36526.0, 73415.5};
    for (double day : days) {
        EXPECT_EQ(platform::VarToStr(Call("typeOf", {Variant::FromDate(day)})), "object");
        Variant back = Call("echo", {Variant::FromDate(day)});
        ASSERT_EQ(back.VarType(), platform::varDate) << day;
        EXPECT_DOUBLE_EQ(back.DateValue(), day);
    }
    ASSERT_EQ(Load("function newYear() { return new Date(2024, 0, 1, 12, 30); }"), S_OK);
    Variant newYear = Call("newYear");
    ASSERT_EQ(newYear.VarType(), platform::varDate);
    // Month 0 is January in JavaScript. Day 45292 is 1 January 2024, and 12:30 adds 12.5 of 24
    // hours.
    EXPECT_DOUBLE_EQ(newYear.DateValue(), 45292.0 + 12.5 / 24.0);
}

TEST_F(JsValuesTest, ArraysBecomeVariantArraysBothWays) {
    Variant array = Call("make", {Variant("[1, 'two', [3.5, null]]")});
    ASSERT_TRUE(platform::VarIsArray(array));
    // The variant array starts at 0, so three script elements give a high bound of 2.
    EXPECT_EQ(platform::VarArrayHighBound(array, 1), 2);
    EXPECT_EQ(platform::VarArrayGet(array, {0}), Variant(std::int32_t{1}));
    EXPECT_EQ(platform::VarArrayGet(array, {1}), Variant::FromOleStr("two"));
    Variant inner = platform::VarArrayGet(array, {2});
    EXPECT_EQ(platform::VarArrayGet(inner, {0}), Variant(3.5));
    EXPECT_EQ(platform::VarArrayGet(inner, {1}), Variant::Null());

    // Sends the nested array in and out again; the inner array and its null have to survive both
    // conversions.
    EXPECT_EQ(Call("echo", {array}), array);
    ASSERT_EQ(Load("function at(a, i, j) { return a[i][j]; }\n"
                   "function len(a) { return a.length; }"),
              S_OK);
    // The bounds come in pairs: rows 0 to 2 and columns 1 to 2. Script arrays start at 0, so the
    // column index shifts by one: a[2][0] reads element (2, 1) and a[0][1] reads (0, 2). The
    // script's length is the row count, 3.
    Variant grid = platform::VarArrayCreate({0, 2, 1, 2}, platform::varVariant);
    platform::VarArrayPut(grid, Variant("r2c1"), {2, 1});
    platform::VarArrayPut(grid, Variant("r0c2"), {0, 2});
    EXPECT_EQ(Call("len", {grid}), Variant(std::int32_t{3}));
    EXPECT_EQ(Call("at", {grid, Variant(std::int32_t{2}), Variant(std::int32_t{0})}),
              Variant::FromOleStr("r2c1"));
    EXPECT_EQ(Call("at", {grid, Variant(std::int32_t{0}), Variant(std::int32_t{1})}),
              Variant::FromOleStr("r0c2"));
}

TEST_F(JsValuesTest, AnArrayHoldingItselfIsRefusedWithoutCrashing) {
    // The array contains itself, so converting it element by element would never end; the engine's
    // nesting limit turns that into an ordinary script error with an empty result.
    ASSERT_EQ(Load("function loop() { var a = [1]; a.push(a); return a; }"), S_OK);
    HRESULT answer = S_OK;
    EXPECT_TRUE(platform::VarIsEmpty(Call("loop", {}, &answer)));
    EXPECT_EQ(answer, DISP_E_EXCEPTION);
    ASSERT_EQ(site.errors.size(), 1u);
    EXPECT_EQ(site.errors[0].Info.bstrDescription, "Arrays are nested too deeply");
    // An ordinary call still works after the refusal.
    EXPECT_EQ(Call("echo", {Variant(std::int32_t{3})}), Variant(std::int32_t{3}));
}

TEST_F(JsValuesTest, AccessorsThatThrowInsideArraysDoNotEscape) {
    // The script itself finishes without an error. The getter at index 1 throws only when the
    // returned array's elements are read for the host, after the function has ended, and the call
    // then yields an empty variant.
    ASSERT_EQ(Load("function tricky() {\n"
                   "  var a = [1, 2];\n"
                   "  Object.defineProperty(a, 1, {get: function () { throw new Error('no'); }});\n"
                   "  return a;\n"
                   "}"),
              S_OK);
    Variant result = Call("tricky");
    EXPECT_TRUE(platform::VarIsEmpty(result));
}

}  // namespace
}  // namespace koralind::script::javascript::testing
