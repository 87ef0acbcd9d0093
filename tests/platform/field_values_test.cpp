#include <gtest/gtest.h>

#include "dataset_test_support.h"
#include "platform/convert_error.h"
#include "platform/date_time_text.h"
#include "platform/db/binary_fields.h"
#include "platform/db/blob_fields.h"
#include "platform/db/boolean_field.h"
#include "platform/db/date_time_fields.h"
#include "platform/db/float_fields.h"
#include "platform/db/integer_fields.h"
#include "platform/db/string_field.h"
#include "platform/format_settings.h"
#include "platform/memory_stream.h"
#include "platform/variant_array.h"
#include "platform/variant_convert.h"

namespace koralind::platform::db::testing {
namespace {

// One field of every class, opened on an empty table and inserting a record.
class FieldValues : public ::testing::Test {
protected:
    void SetUp() override {
        saved_ = CurrentFormatSettings();
        CurrentFormatSettings() = FormatSettings{};
        table.Open();
        table.Append();
    }
    void TearDown() override { CurrentFormatSettings() = saved_; }

    TField& F(const char* name) { return table.FieldByName(name); }

    FakeDataSet table{nullptr,
                      {{"S", ftString, 5},
                       {"Long", ftString, 400},
                       {"Small", ftSmallint},
                       {"Int", ftInteger},
                       {"W", ftWord},
                       {"Auto", ftAutoInc},
                       {"B", ftBoolean},
                       {"F", ftFloat},
                       {"C", ftCurrency},
                       {"N", ftBCD, 2},
                       {"D", ftDate},
                       {"T", ftTime},
                       {"DT", ftDateTime},
                       {"Bytes", ftBytes, 3},
                       {"VarB", ftVarBytes, 4},
                       {"LongVarB", ftVarBytes, 300},
                       {"Memo", ftMemo},
                       {"Pic", ftGraphic}}};

private:
    FormatSettings saved_;
};

TEST_F(FieldValues, DefaultFieldsHaveThePlatformsClasses) {
    struct Case {
        const char* field;
        const char* className;
        std::size_t dataSize;
    } const cases[] = {
        {"S", "TStringField", 6},    {"Small", "TSmallintField", 2}, {"Int", "TIntegerField", 4},
        {"W", "TWordField", 2},      {"Auto", "TAutoIncField", 4},   {"B", "TBooleanField", 2},
        {"F", "TFloatField", 8},     {"C", "TCurrencyField", 8},     {"N", "TBCDField", 8},
        {"D", "TDateField", 4},      {"T", "TTimeField", 4},         {"DT", "TDateTimeField", 8},
        {"Bytes", "TBytesField", 3}, {"VarB", "TVarBytesField", 6},  {"Memo", "TMemoField", 0},
        {"Pic", "TGraphicField", 0},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(F(c.field).ClassName(), c.className);
        EXPECT_EQ(F(c.field).DataSize(), c.dataSize) << c.field;
        EXPECT_TRUE(F(c.field).IsNull()) << c.field;
        EXPECT_TRUE(VarIsNull(F(c.field).Value())) << c.field;
    }
}

TEST_F(FieldValues, TextsConvertToEachType) {
    struct Case {
        const char* field;
        const char* text;
        const char* asString;
        double asFloat;
    } const cases[] = {
        {"S", "abcdefg", "abcde", 0},
        {"Small", "-12", "-12", -12},
        {"Int", "123456", "123456", 123456},
        {"W", "65535", "65535", 65535},
        {"F", "2.5", "2.5", 2.5},
        {"C", "-3.25", "-3.25", -3.25},
        {"N", "12.3456", "12.3456", 12.3456},
        {"D", "2024-02-29", "2024-02-29", 45351},
        {"T", "06:00:00", "06:00:00", 0.25},
        {"DT", "2024-02-29 06:00:00", "2024-02-29 06:00:00", 45351.25},
    };
    for (const Case& c : cases) {
        F(c.field).SetAsString(c.text);
        EXPECT_EQ(F(c.field).AsString(), c.asString) << c.field;
        if (c.asFloat != 0) {
            EXPECT_DOUBLE_EQ(F(c.field).AsFloat(), c.asFloat) << c.field;
        }
        F(c.field).SetAsString("");
        EXPECT_EQ(F(c.field).IsNull(), std::string(c.field) != "S") << c.field;
    }
}

TEST_F(FieldValues, VariantsKeepTheirTypes) {
    F("Int").SetValue(Variant(7));
    EXPECT_EQ(F("Int").Value().VarType(), varInteger);
    F("Small").SetValue(Variant("8"));
    EXPECT_EQ(F("Small").AsInteger(), 8);
    F("B").SetValue(Variant(true));
    EXPECT_EQ(F("B").Value(), Variant(true));
    F("F").SetValue(Variant::FromCurrency(12'5000));
    EXPECT_EQ(F("F").Value(), Variant(12.5));
    F("N").SetValue(Variant(1.23456));
    EXPECT_EQ(F("N").Value(), Variant::FromCurrency(1'2346));
    F("D").SetValue(Variant::FromDate(45351.75));
    EXPECT_EQ(F("D").Value(), Variant::FromDate(45351));
    F("T").SetValue(Variant::FromDate(45351.75));
    EXPECT_EQ(F("T").Value(), Variant::FromDate(0.75));
    F("DT").SetAsDateTime(45351.5);
    EXPECT_EQ(F("DT").AsDateTime(), 45351.5);
    F("Int").SetValue(Variant::Null());
    EXPECT_TRUE(F("Int").IsNull());
    F("Int").SetValue(Variant());
    EXPECT_TRUE(F("Int").IsNull());
}

TEST_F(FieldValues, BadValuesGiveThePlatformsTexts) {
    struct Case {
        const char* field;
        std::function<void(TField&)> write;
        const char* message;
    } const cases[] = {
        {"Int", [](TField& f) { f.SetAsString("12a"); }, "'12a' is not a valid integer value"},
        {"F", [](TField& f) { f.SetAsString("x"); }, "'x' is not a valid floating point value"},
        {"N", [](TField& f) { f.SetAsString("1..2"); },
         "'1..2' is not a valid floating point value"},
        {"B", [](TField& f) { f.SetAsString("maybe"); }, "'maybe' is not a valid boolean value"},
        {"Small", [](TField& f) { f.SetAsInteger(40000); },
         "40000 is not a valid value for field 'Small'. The allowed range is -32768 to 32767"},
        {"W", [](TField& f) { f.SetAsInteger(-1); },
         "-1 is not a valid value for field 'W'. The allowed range is 0 to 65535"},
        {"Int", [](TField& f) { f.SetAsFloat(3e9); },
         "3000000000 is not a valid value for field 'Int'. The allowed range is -2147483648 to "
         "2147483647"},
        {"B", [](TField& f) { f.AsDateTime(); }, "Cannot access field 'B' as type DateTime"},
        {"Int", [](TField& f) { f.AsBoolean(); }, "Cannot access field 'Int' as type Boolean"},
        {"D", [](TField& f) { f.AsInteger(); }, "Cannot access field 'D' as type Integer"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(DatabaseErrorOf([&] { c.write(F(c.field)); }), c.message);
    }
    EXPECT_THROW(F("D").SetAsString("2024-02-30"), EConvertError);
    EXPECT_THROW(F("S").SetAsString("x"); F("S").AsInteger(), EConvertError);
}

TEST_F(FieldValues, MinAndMaxValuesNarrowTheRange) {
    auto& count = dynamic_cast<TIntegerField&>(F("Int"));
    count.SetMinValue(1);
    count.SetMaxValue(10);
    EXPECT_EQ(DatabaseErrorOf([&] { count.SetAsInteger(11); }),
              "11 is not a valid value for field 'Int'. The allowed range is 1 to 10");
    auto& price = dynamic_cast<TFloatField&>(F("F"));
    price.SetMaxValue(100);
    EXPECT_EQ(DatabaseErrorOf([&] { price.SetAsFloat(100.5); }),
              "100.5 is not a valid value for field 'F'. The allowed range is 0 to 100");
    auto& bcd = dynamic_cast<TBCDField&>(F("N"));
    bcd.SetMinValue(-5'0000);
    bcd.SetMaxValue(5'0000);
    EXPECT_EQ(DatabaseErrorOf([&] { bcd.SetAsString("5.5"); }),
              "5.5 is not a valid value for field 'N'. The allowed range is -5 to 5");
    count.SetAsInteger(10);
    EXPECT_EQ(count.AsInteger(), 10);
}

TEST_F(FieldValues, BooleanTextsFollowDisplayValues) {
    auto& flag = dynamic_cast<TBooleanField&>(F("B"));
    flag.SetAsString("t");
    EXPECT_TRUE(flag.AsBoolean());
    EXPECT_EQ(flag.AsString(), "True");
    flag.SetDisplayValues("Ja;Nein");
    flag.SetAsString("n");
    EXPECT_EQ(flag.AsString(), "Nein");
    flag.SetAsString("");
    EXPECT_TRUE(flag.IsNull());
    flag.SetDisplayValues("Yes;");
    flag.SetAsString("");
    EXPECT_FALSE(flag.AsBoolean());
    EXPECT_EQ(flag.DisplayText(), "");
}

TEST_F(FieldValues, StringsAreCutAtCharacterBoundaries) {
    F("S").SetAsString("ab\xC3\xA4\xC3\xB6");  // "abäö": 6 bytes in a 5-byte field
    EXPECT_EQ(F("S").AsString(), "ab\xC3\xA4");
    F("S").SetAsString("yes");
    EXPECT_TRUE(F("S").AsBoolean());
    F("S").SetAsBoolean(false);
    EXPECT_EQ(F("S").AsString(), "F");
    // A field longer than most keeps and cuts its value the same way.
    F("Long").SetAsString(std::string(398, 'x') + "\xC3\xA4\xC3\xB6");
    EXPECT_EQ(F("Long").AsString(), std::string(398, 'x') + "\xC3\xA4");
}

TEST_F(FieldValues, DisplayTextUsesFormats) {
    CurrentFormatSettings().CurrencyString = "\xE2\x82\xAC";  // €
    CurrentFormatSettings().CurrencyFormat = 3;
    CurrentFormatSettings().NegCurrFormat = 8;
    F("C").SetAsFloat(-1234.5);
    EXPECT_EQ(F("C").DisplayText(), "-1,234.50 \xE2\x82\xAC");
    EXPECT_EQ(F("C").Text(), "-1234.50");
    F("F").SetAsFloat(1234.5678);
    auto& price = dynamic_cast<TFloatField&>(F("F"));
    EXPECT_EQ(price.DisplayText(), "1234.5678");
    price.SetPrecision(5);
    EXPECT_EQ(price.DisplayText(), "1234.6");
    price.SetDisplayFormat("#,##0.00");
    EXPECT_EQ(price.DisplayText(), "1,234.57");
    EXPECT_EQ(price.Text(), "1,234.57");
    price.SetEditFormat("0.0");
    EXPECT_EQ(price.Text(), "1234.6");
    F("Int").SetAsInteger(42);
    dynamic_cast<TIntegerField&>(F("Int")).SetDisplayFormat("000");
    EXPECT_EQ(F("Int").DisplayText(), "042");
    EXPECT_EQ(F("Int").AsString(), "42");
    F("D").SetAsString("2024-02-29");
    dynamic_cast<TDateTimeField&>(F("D")).SetDisplayFormat("dd.mm.yyyy");
    EXPECT_EQ(F("D").DisplayText(), "29.02.2024");
    EXPECT_EQ(F("D").Text(), "2024-02-29");
    F("Int").OnGetText = [](TField* f, std::string& text, bool display) {
        text = (display ? "<" : "[") + f->AsString() + (display ? ">" : "]");
    };
    EXPECT_EQ(F("Int").DisplayText(), "<42>");
    EXPECT_EQ(F("Int").Text(), "[42]");
    F("Int").OnSetText = [](TField* f, const std::string& text) {
        f->SetAsInteger(std::stoi(text) * 2);
    };
    F("Int").SetText("5");
    EXPECT_EQ(F("Int").AsInteger(), 10);
}

TEST_F(FieldValues, BytesAreKeptAndCut) {
    F("Bytes").SetAsString("ab");
    EXPECT_EQ(F("Bytes").AsString(), std::string("ab\0", 3));
    F("VarB").SetAsString(std::string("\x01\x00\x02xyz", 6));
    EXPECT_EQ(F("VarB").AsString(), std::string("\x01\x00\x02x", 4));
    const Variant bytes = F("VarB").Value();
    ASSERT_EQ(VarType(bytes), varArray | varByte);
    EXPECT_EQ(VarArrayHighBound(bytes, 1), 3);
    F("Bytes").SetValue(bytes);
    EXPECT_EQ(F("Bytes").AsString(), std::string("\x01\x00\x02", 3));
    std::string longBytes(310, '\0');
    for (std::size_t i = 0; i < longBytes.size(); ++i) longBytes[i] = static_cast<char>(i);
    F("LongVarB").SetAsString(longBytes);
    EXPECT_EQ(F("LongVarB").AsString(), longBytes.substr(0, 300));
}

TEST_F(FieldValues, ValidationSeesTheNewValueAndCanRefuseIt) {
    std::vector<std::string> seen;
    F("Int").OnValidate = [&](TField* f) {
        seen.push_back(f->AsString());
        if (f->AsInteger() < 0) throw EDatabaseError("negative");
    };
    F("D").OnValidate = [&](TField* f) { seen.push_back(f->AsString()); };
    F("Int").SetAsInteger(5);
    EXPECT_EQ(DatabaseErrorOf([&] { F("Int").SetAsInteger(-1); }), "negative");
    EXPECT_EQ(F("Int").AsInteger(), 5);
    F("D").SetAsString("2024-03-01");
    F("Int").Clear();
    EXPECT_EQ(seen, (std::vector<std::string>{"5", "-1", "2024-03-01", ""}));
}

TEST_F(FieldValues, ChangesRunOnChangeAndMarkTheRecordModified) {
    int changes = 0;
    F("S").OnChange = [&](TField*) { ++changes; };
    EXPECT_FALSE(table.Modified());
    F("S").SetAsString("x");
    EXPECT_EQ(changes, 1);
    EXPECT_TRUE(table.Modified());
    F("S").SetNewValue(Variant("y"));
    EXPECT_EQ(changes, 1);
    EXPECT_EQ(F("S").NewValue(), Variant("y"));
}

TEST_F(FieldValues, MemoAndGraphicValuesGoThroughBlobStreams) {
    auto& memo = dynamic_cast<TBlobField&>(F("Memo"));
    EXPECT_EQ(memo.DisplayText(), "(memo)");
    memo.SetAsString("line one\nline two");
    EXPECT_TRUE(memo.Modified());
    EXPECT_EQ(memo.DisplayText(), "(MEMO)");
    EXPECT_EQ(memo.Text(), "line one\nline two");
    TMemoryStream picture;
    picture.WriteBuffer("\xFF\xD8jpeg", 6);
    dynamic_cast<TBlobField&>(F("Pic")).LoadFromStream(picture);
    F("Int").SetAsInteger(1);
    table.Post();
    EXPECT_FALSE(memo.Modified());
    EXPECT_EQ(memo.AsString(), "line one\nline two");
    TMemoryStream copy;
    dynamic_cast<TBlobField&>(F("Pic")).SaveToStream(copy);
    EXPECT_EQ(copy.ToString(), "\xFF\xD8jpeg");
    EXPECT_EQ(F("Pic").DisplayText(), "(GRAPHIC)");

    EXPECT_EQ(DatabaseErrorOf([&] { memo.SetAsString("outside"); }),
              "Dataset not in edit or insert mode");
    table.Edit();
    memo.Clear();
    EXPECT_TRUE(memo.IsNull());
    table.Cancel();
    EXPECT_EQ(memo.AsString(), "line one\nline two");
    table.Edit();
    memo.SetReadOnly(true);
    EXPECT_EQ(DatabaseErrorOf([&] { memo.SetAsString("x"); }), "Field 'Memo' cannot be modified");
}

TEST(FieldWithoutDataSet, ReportsItsMissingDataset) {
    TIntegerField field(nullptr);
    field.SetFieldName("Loose");
    EXPECT_EQ(DatabaseErrorOf([&] { field.AsInteger(); }), "Field 'Loose' has no dataset");
    EXPECT_EQ(DatabaseErrorOf([&] { field.SetSize(4); }), "Invalid field size");
    TStringField text(nullptr);
    EXPECT_EQ(DatabaseErrorOf([&] { text.SetSize(kMaxStringSize + 1); }), "Invalid field size");
    TBytesField bytes(nullptr);
    EXPECT_EQ(DatabaseErrorOf([&] { bytes.SetSize(0); }), "Invalid field size");
    EXPECT_EQ(text.DisplayName(), "");
    text.SetFieldName("Title");
    EXPECT_EQ(text.DisplayName(), "Title");
    text.SetDisplayLabel("Book title");
    EXPECT_EQ(text.DisplayName(), "Book title");
}

}  // namespace
}  // namespace koralind::platform::db::testing
