/*
 * Reads one sample form from text and from a hand-built binary stream, and checks that the grid
 * inside ends with the same property values either way. The fixture registers the component
 * classes and the two colour constants the sample names before a test reads anything.
 * ExpectSavedValues holds the values expected of the grid, so the text form, the data module cut
 * from it and the binary stream are measured alike. The last test feeds in malformed values and
 * looks for the message they raise.
 */
#include <gtest/gtest.h>

#include "script/registry.h"
#include "script/script_error.h"
#include "script/scripter/event_binding.h"
#include "script/scripter/form_binary.h"
#include "script/scripter/form_reader.h"
#include "script/scripter/form_writer.h"
#include "script/scripter/unit_modules.h"
#include "tests/script/scripter/test_components.h"
#include "tests/script/scripter/test_runner.h"

namespace koralind::script::testing {
namespace {

// A saved form with a value of every kind: identifiers naming constants, a font with styles,
// an empty set, a string list, a collection, a picture's bytes and an event.
constexpr const char kSavedForm[] =
    "object Catalogue: TCatalogue\n"
    "  Left = 192\n"
    "  Top = 107\n"
    "  Caption = 'Stamps of ''1840'''#13#10'and later'\n"
    "  Color = clTestFace\n"
    "  Font.Charset = 1\n"
    "  Font.Color = clTestText\n"
    "  Font.Height = -11\n"
    "  Font.Name = 'MS Sans Serif'\n"
    "  Font.Style = []\n"
    "  OldCreateOrder = False\n"
    "  PixelsPerInch = 96\n"
    "  TextHeight = 13\n"
    "  OnCreate = CatalogueCreate\n"
    "  object Grid: TTestGrid\n"
    "    Font.Style = [fsBold, fsItalic]\n"
    "    Font.Name = 'Arial'\n"
    "    Lines.Strings = (\n"
    "      'Penny Black'\n"
    "      ''\n"
    "      'It''s blue')\n"
    "    Columns = <\n"
    "      item\n"
    "        Caption = 'Country'\n"
    "        Width = 120\n"
    "      end\n"
    "      item\n"
    "        Caption = 'Year'\n"
    "      end>\n"
    "    Picture.Data = {\n"
    "      FFD8FFE000104A46494600\n"
    "      0102FF}\n"
    "    Color = 255\n"
    "  end\n"
    "end\n";

class FormValuesTest : public ::testing::Test {
protected:
    void SetUp() override {
        ResetTestLanguage();
        RegisterTestComponents();
        RegisterConst("clTestFace", platform::Variant(std::int32_t{-16777201}));
        RegisterConst("clTestText", platform::Variant(std::int32_t{-16777208}));
    }

    // Throws rather than asserting because it returns a reference, and a fatal assertion can only
    // leave a void function. A missing Grid and one of another class both end in the null check.
    static TTestGrid& GridOf(platform::TComponent& root) {
        auto* grid = dynamic_cast<TTestGrid*>(root.FindComponent("Grid"));
        if (grid == nullptr) throw std::runtime_error("no grid");
        return *grid;
    }

    static void ExpectSavedValues(TTestGrid& grid) {
        EXPECT_EQ(grid.Font.Style, TFontStyles({TFontStyle::fsBold, TFontStyle::fsItalic}));
        EXPECT_EQ(grid.Font.Name, "Arial");
        EXPECT_EQ(grid.Lines.Text(), "Penny Black\n\nIt's blue\n");
        // A wrong count leaves the function here, before Items is asked for columns that may not
        // exist.
        ASSERT_EQ(grid.Columns.Count(), 2);
        auto& first = dynamic_cast<TTestColumn&>(grid.Columns.Items(0));
        auto& second = dynamic_cast<TTestColumn&>(grid.Columns.Items(1));
        EXPECT_EQ(first.Caption, "Country");
        EXPECT_EQ(first.Width, 120);
        EXPECT_EQ(second.Caption, "Year");
        // Neither the text nor the binary stream gives the second column a Width, so 50 is what
        // the column held before reading.
        EXPECT_EQ(second.Width, 50);
        // The length is passed because the data holds zero bytes; without it the string would end
        // after the first four.
        EXPECT_EQ(grid.Picture.Bytes,
                  std::string("\xFF\xD8\xFF\xE0\x00\x10JFIF\x00\x01\x02\xFF", 14));
        EXPECT_EQ(grid.Color, 255);
    }
};

TEST_F(FormValuesTest, ASavedFormLoadsIntoAUnitFormAndWritesBackEqual) {
    TScriptUnitForm form(nullptr);
    ReadFormInto(kSavedForm, form, {});
    EXPECT_EQ(form.Caption, "Stamps of '1840'\r\nand later");
    EXPECT_EQ(form.Color, -16777201);
    EXPECT_EQ(form.Font.Color, -16777208);
    EXPECT_EQ(form.Font.Height, -11);
    EXPECT_TRUE(form.Font.Style.Empty());
    EXPECT_EQ(RecordedHandlerName(form, "OnCreate"), "CatalogueCreate");
    ExpectSavedValues(GridOf(form));

    // What is written reads back into the same values, and writes again to the same text.
    const std::string written = WriteFormText(form);
    TScriptUnitForm again(nullptr);
    ReadFormInto(written, again, {});
    ExpectSavedValues(GridOf(again));
    EXPECT_EQ(again.Caption, form.Caption);
    EXPECT_EQ(again.Color, form.Color);
    EXPECT_EQ(RecordedHandlerName(again, "OnCreate"), "CatalogueCreate");
    // Compared with the first written text, not with kSavedForm: the writer must repeat itself but
    // may lay a form out differently from the sample.
    EXPECT_EQ(WriteFormText(again), written);
    EXPECT_NE(written.find("Font.Style = [fsBold, fsItalic]"), std::string::npos) << written;
}

TEST_F(FormValuesTest, TheSameValuesLoadIntoADataModule) {
    // The new header line replaces the sample's header and root properties. The part kept from
    // Grid onwards still finishes with the root's own end, so the blocks balance.
    const std::string module =
        std::string("object Data: TData\n") +
        std::string(kSavedForm).substr(std::string(kSavedForm).find("  object Grid"));
    EXPECT_TRUE(ReadFormHeader(module).IsDataModule);
    TScriptUnitDataModule data(nullptr);
    ReadFormInto(module, data, {});
    ExpectSavedValues(GridOf(data));
}

// One length byte, then the characters: Arial becomes 5 and five letters, an empty string a single
// zero byte. The text must stay within 255 bytes, or the length byte loses its upper bits.
std::string ShortStringValue(const std::string& text) {
    return std::string(1, static_cast<char>(text.size())) + text;
}

TEST_F(FormValuesTest, TheBinaryFormHoldsTheSameKindsOfValue) {
    // The zero after the names closes the root's property list, which is empty here, so what
    // follows is a child component.
    std::string bytes =
        "TPF0" + ShortStringValue("TData") + ShortStringValue("Data") + std::string(1, '\0');
    bytes += ShortStringValue("TTestGrid") + ShortStringValue("Grid");
    bytes += ShortStringValue("Font.Style") + "\x0b" + ShortStringValue("fsBold") +
             ShortStringValue("fsItalic") + std::string(1, '\0');
    bytes += ShortStringValue("Font.Name") + "\x06" + ShortStringValue("Arial");
    // Strings in the list carry their own \x06 mark, so the empty one, \x06 and a zero length, is
    // not taken for the bare zero that ends the list.
    bytes += ShortStringValue("Lines.Strings") + "\x01" + "\x06" + ShortStringValue("Penny Black") +
             "\x06" + ShortStringValue("") + "\x06" + ShortStringValue("It's blue") +
             std::string(1, '\0');
    // Two items, the first with an order value before its list marker.
    bytes += ShortStringValue("Columns") + "\x0e" + std::string("\x02\x00", 2) + "\x01" +
             ShortStringValue("Caption") + "\x06" + ShortStringValue("Country") +
             ShortStringValue("Width") + "\x02\x78" + std::string(1, '\0') + "\x01" +
             ShortStringValue("Caption") + "\x06" + ShortStringValue("Year") + std::string(2, '\0');
    const std::string picture("\xFF\xD8\xFF\xE0\x00\x10JFIF\x00\x01\x02\xFF", 14);
    bytes +=
        ShortStringValue("Picture.Data") + "\x0a" + std::string("\x0e\x00\x00\x00", 4) + picture;
    // 255 does not fit a signed byte, so it goes as two bytes, lowest first: FF 00.
    bytes += ShortStringValue("Color") + "\x03" + std::string("\xFF\x00", 2);
    // These end Grid's properties, Grid's children and the root's children, in that order.
    bytes += std::string(3, '\0');

    TScriptUnitDataModule data(nullptr);
    ReadFormInto(bytes, data, {});
    ExpectSavedValues(GridOf(data));

    // The cut falls just after the length byte of Year, which promises four characters that no
    // longer follow.
    std::string truncated = bytes.substr(0, bytes.find("Year"));
    EXPECT_THROW(BinaryFormToText(truncated), EScriptError);
}

TEST_F(FormValuesTest, BadValuesNameTheComponentAndProperty) {
    // The message is looked for as part of the error text, so anything around it is left open.
    // {ABC} fails for its odd number of digits and {AZ} for a character that is not hexadecimal.
    struct Case {
        const char* property;
        const char* message;
    } const cases[] = {
        {"Font.Style = [fsHeavy]", "Error reading Grid.Font.Style: Invalid property value"},
        {"Font.Style = [fsBold", "']' expected"},
        {"Lines.Strings = (1 2)", "Error reading Grid.Lines.Strings: Invalid property value"},
        {"Lines.Strings = 'one'", "Error reading Grid.Lines.Strings: Invalid property value"},
        {"Picture.Data = {ABC}", "Invalid binary value"},
        {"Picture.Data = {AZ}", "Invalid binary value"},
        {"Font = <item end>", "Property Font is not a collection"},
        {"Columns = <thing end>", "'item' expected in Columns"},
        {"Columns = <item Depth = 1 end>", "Property Depth does not exist"},
        {"Color = [fsBold]", "Error reading Grid.Color: Invalid property value"},
        {"Color = ('a')", "Error reading Grid.Color: Invalid property value"},
    };
    for (const Case& c : cases) {
        const std::string text = std::string("object D: TD\n  object Grid: TTestGrid\n    ") +
                                 c.property + "\n  end\nend\n";
        TDataModule module(nullptr);
        try {
            ReadFormInto(text, module, {});
            ADD_FAILURE() << c.property;
        } catch (const EScriptError& error) {
            EXPECT_NE(std::string(error.what()).find(c.message), std::string::npos)
                << error.what() << " / " << c.message;
        }
    }
}

}  // namespace
}  // namespace koralind::script::testing
