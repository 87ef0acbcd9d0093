/*
 * Tests the reading of form files, both the binary kind and the text kind. Hand-built bytes and
 * short texts go through BinaryFormToText, ReadFormHeader and ReadFormInto, which give the text
 * form, a summary of the outermost object, and a filled module with its child components. Both
 * kinds have to give the same values, and malformed input has to end in EScriptError.
 */
#include "script/scripter/form_reader.h"

#include <gtest/gtest.h>

#include "script/script_error.h"
#include "script/scripter/event_binding.h"
#include "script/scripter/form_binary.h"
#include "script/scripter/unit_modules.h"
#include "tests/script/scripter/test_components.h"
#include "tests/script/scripter/test_runner.h"

namespace koralind::script::testing {
namespace {

// One length byte followed by the characters, with no terminator. The length must fit in that
// byte, so text may have at most 255 characters.
std::string ShortString(const std::string& text) {
    return std::string(1, static_cast<char>(text.size())) + text;
}

// A data module with a 16-bit integer, an event, and a button with a wide string and an
// extended float.
std::string BinaryModule() {
    std::string bytes = "TPF0" + ShortString("TBinModule") + ShortString("BinModule");
    // The length is given outright because the bytes contain a zero, at which a plain literal
    // would be cut off. The value is stored low byte first: C8 00 is 200.
    bytes += ShortString("Left") + std::string("\x03\xC8\x00", 3);
    bytes += ShortString("OnCreate") + "\x07" + ShortString("ModCreate");
    // An empty name, a single zero byte, ends the module's properties; the child object starts
    // right after it.
    bytes += std::string(1, '\0');
    bytes += ShortString("TTestButton") + ShortString("Btn");
    bytes += ShortString("Caption") + std::string("\x12\x02\x00\x00\x00\xE9\x00x\x00", 9);
    bytes += ShortString("Interval") + "\x05" +
             std::string("\x00\x00\x00\x00\x00\x00\x00\xC8\x05\x40", 10);
    // Three ends in a row: the button's properties, the button's children and the module's
    // children.
    bytes += std::string(3, '\0');
    return bytes;
}

class FormReaderTest : public ::testing::Test {
protected:
    void SetUp() override {
        ResetTestLanguage();
        RegisterTestComponents();
    }
};

TEST_F(FormReaderTest, BinaryFormsBecomeTheTextForm) {
    EXPECT_EQ(BinaryFormToText(BinaryModule()),
              "object BinModule: TBinModule\n"
              "  Left = 200\n"
              "  OnCreate = ModCreate\n"
              "  object Btn: TTestButton\n"
              "    Caption = '\xC3\xA9x'\n"
              "    Interval = 100.0\n"
              "  end\n"
              "end\n");
    std::string truncated = BinaryModule();
    // Cuts off the three end marks and the last two bytes of the float, so the data stops in the
    // middle of a value.
    truncated.resize(truncated.size() - 5);
    EXPECT_THROW(BinaryFormToText(truncated), EScriptError);
    std::string withSet =
        "TPF0" + ShortString("TM") + ShortString("M") + ShortString("Style") + "\x0b";
    // The zeros close the set, the property list and the list of children. With two of them the
    // last list stays open, which must be an error and not a silent end.
    EXPECT_EQ(BinaryFormToText(withSet + std::string(3, '\0')),
              "object M: TM\n  Style = []\nend\n");
    EXPECT_THROW(BinaryFormToText(withSet + std::string(2, '\0')), EScriptError);
}

TEST_F(FormReaderTest, ABinaryFormIsReadIntoComponents) {
    TFormHeader header = ReadFormHeader(BinaryModule());
    EXPECT_EQ(header.ClassName, "TBinModule");
    EXPECT_TRUE(header.IsDataModule);
    TDataModule module(nullptr);
    ReadFormInto(BinaryModule(), module, {});
    EXPECT_EQ(module.Name(), "BinModule");
    EXPECT_EQ(module.Left, 200);
    // Reading a form does not bind the event; it keeps the handler's name, which can be looked up
    // in any case.
    EXPECT_EQ(RecordedHandlerName(module, "oncreate"), "ModCreate");
    auto* button = dynamic_cast<TTestButton*>(module.FindComponent("Btn"));
    ASSERT_NE(button, nullptr);
    EXPECT_EQ(button->Caption, "\xC3\xA9x");
    EXPECT_EQ(button->Interval, 100);
}

TEST_F(FormReaderTest, CharactersBeyondTheFirstPlaneSurviveBothForms) {
    const std::string grinning = "\xF0\x9F\x98\x80";
    TDataModule fromText(nullptr);
    // #128512 is a single code point beyond 16 bits and must become one four-byte UTF-8 character.
    ReadFormInto("object D: TD\n  object B: TTestButton\n    Caption = 'a'#128512\n  end\nend\n",
                 fromText, {});
    auto* button = dynamic_cast<TTestButton*>(fromText.FindComponent("B"));
    ASSERT_NE(button, nullptr);
    EXPECT_EQ(button->Caption, "a" + grinning);

    TDataModule fromUnits(nullptr);
    // The same character as two UTF-16 halves: 55357 is D83D and 56832 is DE00, which together
    // give 1F600, or 128512.
    ReadFormInto(
        "object D: TD\n  object B: TTestButton\n    Caption = #55357#56832'b'#56832\n  end\nend\n",
        fromUnits, {});
    button = dynamic_cast<TTestButton*>(fromUnits.FindComponent("B"));
    ASSERT_NE(button, nullptr);
    // The pair is one character; a low surrogate alone stays as it is.
    EXPECT_EQ(button->Caption, grinning + "b\xED\xB8\x80");

    std::string binary = "TPF0" + ShortString("TBinModule") + ShortString("BinModule");
    binary += std::string(1, '\0');
    binary += ShortString("TTestButton") + ShortString("Btn");
    // The count of 3 is in UTF-16 units, not characters: the two halves of the pair and the x.
    binary += ShortString("Caption") + std::string("\x12\x03\x00\x00\x00\x3D\xD8\x00\xDEx\x00", 11);
    binary += std::string(3, '\0');
    EXPECT_NE(BinaryFormToText(binary).find("Caption = '" + grinning + "x'"), std::string::npos);
}

TEST_F(FormReaderTest, TextFormsTellFormsFromDataModulesAndReportBadInput) {
    // The text does not state the kind outright: the first holds a Caption and is taken for a
    // form, the second holds just Left and is taken for a data module.
    EXPECT_FALSE(ReadFormHeader("object F: TF\n  Caption = 'x'\nend\n").IsDataModule);
    EXPECT_TRUE(ReadFormHeader("object D: TD\n  Left = 1\nend\n").IsDataModule);
    EXPECT_THROW(ReadFormHeader("garbage"), EScriptError);

    struct Case {
        const char* text;
        const char* message;
    } const cases[] = {
        {"object D: TD\n  Left = 'x'\nend\n", "Error reading D.Left"},
        {"object D: TD\n  object B: TUnknownClass\n  end\nend\n", "Class TUnknownClass not found"},
        {"object D: TD\n  Left = 1\n", "'end' expected"},
        {"object D: TD\n  OnCreate = 5\nend\n", "Handler name expected"},
        {"object D: TD\n  Left = [a, b]\nend\n", "Error reading D.Left: Invalid property value"},
        {"object D: TD\n  Left = )\nend\n", "Unsupported value of Left"},
        {"object D: TD\n  Left = 'open\nend\n", "Unterminated string"},
    };
    for (const Case& c : cases) {
        // A fresh module for each case, because reading may have filled part of it before the
        // error.
        TDataModule module(nullptr);
        try {
            ReadFormInto(c.text, module, {});
            ADD_FAILURE() << c.text;
        } catch (const EScriptError& error) {
            // Looks for the expected words anywhere in the message, so further detail around them
            // does not fail the test.
            EXPECT_NE(std::string(error.what()).find(c.message), std::string::npos)
                << error.what() << " / " << c.message;
        }
    }
}

}  // namespace
}  // namespace koralind::script::testing
