// The tools over Pascal source that the tokenizer unit offers scripts: conditional directives
// resolved, a unit's interface cut out, literals outside resourcestring sections found, character
// set definitions read, reserved words numbered.

#include <gtest/gtest.h>

#include "script/tokenizer/char_set_definition.h"
#include "script/tokenizer/conditional_text.h"
#include "script/tokenizer/id_string_convert.h"
#include "script/tokenizer/parser_error.h"
#include "script/tokenizer/unit_interface.h"
#include "script/tokenizer/unresourced_strings.h"

namespace koralind::script::tokenizer {
namespace {

TEST(ConditionalText, RegionsAreKeptOrDroppedAndLinesKeepTheirNumbers) {
    struct Case {
        const char* source;
        std::vector<std::string> defines;
        const char* expected;
    } const cases[] = {
        {"a{$IFDEF X}b{$ENDIF}c", {"x"}, "abc"},
        {"a{$IFDEF X}b{$ENDIF}c", {}, "ac"},
        {"a{$IFNDEF X}b{$ELSE}c{$ENDIF}d", {"X"}, "acd"},
        {"{$IFDEF X}\nb\n{$ENDIF}\nc", {}, "\n\n\nc"},
        // Nested: an inner true branch inside a skipped one stays skipped.
        {"{$IFDEF A}{$IFDEF B}x{$ELSE}y{$ENDIF}{$ENDIF}z", {"B"}, "z"},
        {"{$IFDEF A}{$IFDEF B}x{$ELSE}y{$ENDIF}{$ENDIF}z", {"A"}, "yz"},
        // A DEFINE counts only where it is read.
        {"{$DEFINE Q}{$IFDEF Q}q{$ENDIF}", {}, "q"},
        {"{$IFDEF NO}{$DEFINE Q}{$ENDIF}{$IFDEF Q}q{$ENDIF}", {}, ""},
        {"{$UNDEF W}{$IFDEF W}w{$ENDIF}", {"W"}, ""},
        {"(*$IFOPT R+*)r(*$ELSE*)s(*$ENDIF*)", {}, "s"},
        // Directives in strings and plain comments are text; other directives stay.
        {"s := '{$IFDEF X}'; { $IFDEF X } {$R+}", {}, "s := '{$IFDEF X}'; { $IFDEF X } {$R+}"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(RemoveIfDefs(c.source, c.defines), c.expected) << c.source;
    }
    // A region left open is an error here, although the module reader lets it pass.
    for (const char* bad : {"{$ENDIF}", "{$ELSE}", "{$IFDEF X}open"}) {
        EXPECT_THROW(RemoveIfDefs(bad, {}), EParserError) << bad;
    }
    std::string deep;
    for (int i = 0; i < 33; ++i) deep += "{$IFDEF X}";
    EXPECT_THROW(RemoveIfDefs(deep, {}), EParserError);
}

// Text is copied up to the word implementation, and what follows is replaced by an empty line and
// "end.", whatever the unit had there. A text without an interface section, such as a program, is
// refused.
TEST(UnitInterface, TheInterfaceSectionWithAnEmptyImplementation) {
    EXPECT_EQ(UnitInterfaceText("unit Stamps;\ninterface\nfunction Price: Integer;\n"
                                "implementation\nfunction Price: Integer; begin Result := 1; end;\n"
                                "end.\n"),
              "unit Stamps;\ninterface\nfunction Price: Integer;\nimplementation\n\nend.\n");
    // The word inside a comment or string is not the section.
    EXPECT_EQ(UnitInterfaceText("unit U; interface { implementation } const S = 'implementation'; "
                                "implementation end."),
              "unit U; interface { implementation } const S = 'implementation'; "
              "implementation\n\nend.\n");
    EXPECT_THROW(UnitInterfaceText("program P; begin end."), EParserError);
}

// The word const ends the resourcestring section, so 'Hello' is left out and 'Stamps' is reported.
// The empty literal is not reported. Lines count from 1, and literals keep their quotes and
// doubled quotes as written.
TEST(UnresourcedStrings, LiteralsOutsideResourceSectionsWithTheirLines) {
    const auto found = FindUnresourcedStrings(
        "resourcestring\n  SHello = 'Hello';\nconst\n  Caption = 'Stamps';\n"
        "begin\n  ShowMessage('It''s ' + SHello + '');\nend.");
    // Asserted, because the lines below index into the result.
    ASSERT_EQ(found.size(), 2u);
    EXPECT_EQ(found[0].Line, 4);
    EXPECT_EQ(found[0].Literal, "'Stamps'");
    EXPECT_EQ(found[1].Line, 6);
    EXPECT_EQ(found[1].Literal, "'It''s '");
}

TEST(CharSetDefinition, ItemsRangesAndCodes) {
    // Five items: a range, the codes 65 (A) and hexadecimal 42 (B), a bare underscore, and a quote
    // written as a doubled quote within quotes.
    const CharSet set = ParseCharSetDef(" 'a'..'c', #65, #$42, _, '''' ");
    for (char c : std::string("abcAB_'"))
        EXPECT_TRUE(set.Contains(static_cast<unsigned char>(c))) << c;
    // Blanks and commas between items separate them and are not members.
    for (char c : std::string("dC ,"))
        EXPECT_FALSE(set.Contains(static_cast<unsigned char>(c))) << c;
    EXPECT_FALSE(ParseCharSetDef("").Contains('a'));
    // Codes are checked more strictly than in module strings: 256 is out of range and # needs
    // digits. A range must run upwards, and an item must be a single character.
    for (const char* bad : {"'z'..'a'", "'ab'", "a,", ",a", "#256", "#", "'a' 'b'", "a..", "'"}) {
        EXPECT_THROW(ParseCharSetDef(bad), EParserError) << bad;
    }
}

// The numbers run from 0 to 102. Outside that range the word is empty, and an unknown word gives
// -1, which in turn maps back to the empty word.
TEST(IDStringConvert, ReservedWordsAndTheirNumbers) {
    const TQXIDStringConvert convert;
    EXPECT_EQ(convert.IDToString(0), "absolute");
    EXPECT_EQ(convert.IDToString(40), "implementation");
    EXPECT_EQ(convert.IDToString(102), "xor");
    EXPECT_EQ(convert.IDToString(103), "");
    EXPECT_EQ(convert.IDToString(-1), "");
    EXPECT_EQ(convert.StringToID("Implementation"), 40);
    EXPECT_EQ(convert.StringToID("stamp"), -1);
}

}  // namespace
}  // namespace koralind::script::tokenizer
