// Value texts a cursor reads (defaults, limits, the constants of a filter text) follow the
// language they belong to, whatever the process-wide format settings hold, and leave those
// settings as they were.

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>
#include <string>

#include "engine/format/convert_field_value.h"
#include "platform/format_settings.h"
#include "tests/engine/cursor/editing_fixture.h"

namespace koralind::engine::editing_testing {
namespace {

constexpr std::uint16_t kGerman = 0x0407;
constexpr std::uint16_t kPrice = 1;
constexpr std::uint16_t kDay = 2;
constexpr std::uint16_t kNumber = 3;

class FieldValueTextsTest : public EditingFixture {
protected:
    void SetUp() override {
        EditingFixture::SetUp();
        // Settings of no language the tests use: a conversion reading them would fail.
        saved_ = platform::CurrentFormatSettings();
        // An apostrophe as decimal separator and slashes in month-first dates match neither "1,5"
        // nor "24.12.2026", so a conversion that fell back on these settings could not give the
        // expected values.
        platform::CurrentFormatSettings().DecimalSeparator = "'";
        platform::CurrentFormatSettings().DateSeparator = "/";
        platform::CurrentFormatSettings().ShortDateFormat = "mm/dd/yyyy";
        // Copied after the three changes, so the tests compare against the altered settings, while
        // saved_ holds what TearDown puts back.
        unrelated_ = platform::CurrentFormatSettings();
    }
    // The settings belong to the whole process, so tests that run later would otherwise inherit
    // the odd separators.
    void TearDown() override { platform::CurrentFormatSettings() = saved_; }

    // Price float (default 1,5, from 1,0 to 2,5), Day date (default 24.12.2026), Number (key).
    void CreateGermanTable() {
        TableLayout layout;
        layout.LanguageID = kGerman;
        layout.Fields = {TypedField(kPrice, "Price", fldFloat), TypedField(kDay, "Day", fldDate),
                         IntegerField(kNumber, "Number")};
        layout.Fields[0].DefaultValue = "1,5";
        layout.Fields[0].MinValue = "1,0";
        layout.Fields[0].MaxValue = "2,5";
        layout.Fields[1].DefaultValue = "24.12.2026";
        layout.Primary = IndexLayout{"", {kNumber}};
        tables_->Create("PRICES", layout);
    }

    // The NULL flag is dropped, so a caller sees only the number in the eight bytes.
    static double PriceOf(TDataCursor& cursor, const TBuffer& record) {
        bool isNull = true;
        std::uint8_t bytes[8] = {};
        cursor.GetField(kPrice, record.data(), isNull, bytes);
        return GetF64(bytes, 0);
    }

    static void SetPrice(TDataCursor& cursor, TBuffer& record, double price) {
        std::uint8_t bytes[8];
        PutF64(bytes, 0, price);
        cursor.SetField(kPrice, record.data(), false, bytes);
    }

    // The buffer is converted in place: it holds the ten characters of the ISO text first and the
    // four-byte day number afterwards. Passing default-constructed settings keeps the expected
    // value independent of the process-wide ones. The copy is unchecked, so isoDate must fit
    // kConvertBufferSize.
    static std::int32_t DayNumber(const char* isoDate) {
        std::array<std::uint8_t, kConvertBufferSize> value{};
        std::copy(isoDate, isoDate + std::strlen(isoDate), value.begin());
        EXPECT_TRUE(
            ConvertFieldValue(fldString, 10, 0, value, 0, 4, fldDate, platform::FormatSettings{}));
        return GetI32(value, 0);
    }

    platform::FormatSettings saved_;
    platform::FormatSettings unrelated_;
};

TEST_F(FieldValueTextsTest, DefaultsAndLimitsAreReadInTheTablesLanguage) {
    CreateGermanTable();
    auto cursor = Open("PRICES");
    TBuffer record = NewRecord(*cursor);
    EXPECT_EQ(PriceOf(*cursor, record), 1.5);
    EXPECT_EQ(IntOf(*cursor, record, kDay), DayNumber("2026-12-24"));

    // The limits are inclusive: 0.5 lies below 1,0 and 3.0 above 2,5, while 2.5 and 1.0 sit
    // exactly on them and are accepted.
    const struct {
        double price;
        int code;
    } cases[] = {{0.5, errBelowMinimum}, {3.0, errAboveMaximum}, {2.5, 0}, {1.0, 0}};
    std::int32_t number = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.price);
        // Number is the primary key and moves on even after a rejected insert, so the price alone
        // decides each result.
        SetInt(*cursor, record, kNumber, ++number);
        SetPrice(*cursor, record, c.price);
        EXPECT_EQ(CodeOf([&] { cursor->InsertRecord(record.data(), false); }), c.code);
    }
    // Only the prices 2.5 and 1.0 were stored; the two rejected inserts left no record behind.
    EXPECT_EQ(cursor->GetRecordCount(), 2);
    EXPECT_EQ(platform::CurrentFormatSettings(), unrelated_);
}

TEST_F(FieldValueTextsTest, AFilterTextIsReadInTheSessionsLanguage) {
    CreateGermanTable();
    auto cursor = Open("PRICES");
    for (std::int32_t number : {1, 2}) {
        TBuffer record = NewRecord(*cursor);
        SetInt(*cursor, record, kNumber, number);
        // Record 1 keeps the default day, 24.12.2026, so the filter below can match record 2
        // alone.
        if (number == 2) SetInt(*cursor, record, kDay, DayNumber("2027-01-02"));
        cursor->InsertRecord(record.data(), false);
    }
    // The filter's constant is read in this language, which is set apart from the table's own and
    // must be in place before AddFilter.
    tables_->Session().LanguageID = kGerman;
    TFilter* filter = cursor->AddFilter({.Text = "Day = '02.01.2027'"});
    cursor->ActivateFilter(filter);
    EXPECT_EQ(cursor->GetRecordCount(), 1);
    cursor->First();
    TBuffer record(cursor->GetRecordSize());
    ASSERT_EQ(cursor->Next(record.data()), 0);
    EXPECT_EQ(IntOf(*cursor, record, kNumber), 2);

    // The table is still German, yet the same text now fails, and already in AddFilter: the
    // table's language does not stand in for the session's.
    tables_->Session().LanguageID = 0;
    EXPECT_EQ(CodeOf([&] { cursor->AddFilter({.Text = "Day = '02.01.2027'"}); }), errFilter);
    // Holds after the failed conversion as well as the successful one.
    EXPECT_EQ(platform::CurrentFormatSettings(), unrelated_);
}

}  // namespace
}  // namespace koralind::engine::editing_testing
