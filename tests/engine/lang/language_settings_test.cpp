/*
 * Pins how ICU locale data turns into the platform's format settings. Some tests fill a
 * TLanguageSettings through GetLanguageSettings and look at its fields; others hand ICU patterns
 * straight to the converters for date pictures, separators and currency formats. The last two work
 * on the shared settings behind platform::CurrentFormatSettings. They change them only inside a
 * LanguageFormatScope or between LockFormatSettings and UnlockFormatSettings, and expect the
 * earlier values back afterwards.
 */
#include "engine/lang/language_settings.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <thread>

#include "engine/lang/language_support.h"

namespace koralind::engine {
namespace {

TEST(LanguageSettings, LanguageZeroHasTheFixedValues) {
    // Starts from values unlike the expected ones, which shows that GetLanguageSettings overwrites
    // what the caller's object held.
    platform::FormatSettings machineLike;
    machineLike.DateSeparator = ".";
    machineLike.ShortDateFormat = "dd.mm.yyyy";
    TLanguageSettings settings = machineLike;
    GetLanguageSettings(0, 0, settings);
    EXPECT_EQ(settings, TLanguageSettings{});
    EXPECT_EQ(settings.DateSeparator, "-");
    EXPECT_EQ(settings.ShortDateFormat, "yyyy-mm-dd");
    EXPECT_EQ(settings.ShortTimeFormat, "hh:mm");
    EXPECT_EQ(settings.LongDateFormat, "dddd, mmmm dd, yyyy");
    EXPECT_EQ(settings.CurrencyString, "");
}

TEST(LanguageSettings, GermanComesFromTheLocale) {
    TLanguageSettings settings;
    GetLanguageSettings(0x0407, 1, settings);
    EXPECT_EQ(settings.DecimalSeparator, ",");
    EXPECT_EQ(settings.ThousandSeparator, ".");
    EXPECT_EQ(settings.CurrencyString, "\xE2\x82\xAC");
    // Format 3 puts the symbol after the amount with a space between, as in "1 €".
    EXPECT_EQ(settings.CurrencyFormat, 3);
    EXPECT_EQ(settings.CurrencyDecimals, 2);
    EXPECT_EQ(settings.DateSeparator, ".");
    EXPECT_EQ(settings.ShortDateFormat, "dd.mm.yyyy");
    EXPECT_EQ(settings.ShortTimeFormat, "hh:mm");
    EXPECT_EQ(settings.LongTimeFormat, "hh:mm:ss");
    // Months count from 0, so index 2 is March; days count from Sunday. Names are UTF-8, where C3
    // A4 is "ä".
    EXPECT_EQ(settings.LongMonthNames[2], "M\xC3\xA4rz");
    EXPECT_EQ(settings.LongDayNames[0], "Sonntag");
    EXPECT_EQ(settings.LongDayNames[6], "Samstag");
}

TEST(LanguageSettings, EnglishUsaHasATwelveHourClock) {
    TLanguageSettings settings;
    GetLanguageSettings(0x0409, 0, settings);
    EXPECT_EQ(settings.CurrencyString, "$");
    EXPECT_EQ(settings.CurrencyFormat, 0);
    EXPECT_EQ(settings.ShortDateFormat, "m/d/yyyy");
    EXPECT_EQ(settings.ShortTimeFormat, "h:mm AMPM");
    EXPECT_EQ(settings.LongTimeFormat, "h:mm:ss AMPM");
    EXPECT_EQ(settings.TimeAMString, "AM");
    EXPECT_EQ(settings.LongMonthNames[0], "January");
}

// Thai, Farsi and Arabic default to other calendars and digits in ICU; the engine converts
// Gregorian dates with ASCII digits.
TEST(LanguageSettings, LocalesWithOtherCalendarsGetGregorianNamesAndLatinDigits) {
    TLanguageSettings farsi;
    GetLanguageSettings(0x0429, 0, farsi);
    // "ژانویه" (January), not the Persian calendar's first month.
    EXPECT_EQ(farsi.LongMonthNames[0].rfind("\xDA\x98\xD8\xA7\xD9\x86\xD9\x88\xDB\x8C\xD9\x87", 0),
              0u);
    // ICU pairs Persian digits with the separator U+066B, so a plain point shows that the symbols
    // of the Latin digits were taken.
    EXPECT_EQ(farsi.DecimalSeparator, ".");
    TLanguageSettings thai;
    GetLanguageSettings(0x041E, 0, thai);
    EXPECT_EQ(thai.LongMonthNames[0],
              "\xE0\xB8\xA1\xE0\xB8\x81\xE0\xB8\xA3\xE0\xB8\xB2\xE0\xB8\x84"
              "\xE0\xB8\xA1");
    // A pattern such as "EEEE d MMMM G y" loses its era field in the conversion. Dropping the G
    // alone would leave the spaces on both sides of it.
    EXPECT_EQ(thai.LongDateFormat.find("  "), std::string::npos) << thai.LongDateFormat;
}

TEST(LanguageSettings, EveryLanguageHasCompleteSettings) {
    for (const TLanguageEntry& entry : LanguageList()) {
        TLanguageSettings settings;
        GetLanguageSettings(entry.Id, 0, settings);
        EXPECT_FALSE(settings.DecimalSeparator.empty()) << entry.Name;
        // Equal separators would make "1,234" ambiguous. An empty thousand separator passes, as
        // the decimal one is known to be filled.
        EXPECT_NE(settings.DecimalSeparator, settings.ThousandSeparator) << entry.Name;
        EXPECT_NE(settings.ShortDateFormat.find("yyyy"), std::string::npos) << entry.Name;
        EXPECT_NE(settings.ShortDateFormat.find('m'), std::string::npos) << entry.Name;
        EXPECT_NE(settings.ShortDateFormat.find('d'), std::string::npos) << entry.Name;
        EXPECT_FALSE(settings.DateSeparator.empty()) << entry.Name;
        EXPECT_FALSE(settings.TimeSeparator.empty()) << entry.Name;
        // The layouts are numbered 0 to 15 for negative amounts and 0 to 3 for positive ones. The
        // -1 that the converters answer for a pattern without a currency sign would fail here.
        EXPECT_GE(settings.NegCurrFormat, 0) << entry.Name;
        EXPECT_LE(settings.NegCurrFormat, 15) << entry.Name;
        EXPECT_GE(settings.CurrencyFormat, 0) << entry.Name;
        EXPECT_LE(settings.CurrencyFormat, 3) << entry.Name;
        for (const std::string& name : settings.LongMonthNames) EXPECT_FALSE(name.empty());
        for (const std::string& name : settings.ShortDayNames) EXPECT_FALSE(name.empty());
    }
}

// ICU writes months as M and weekdays as E, the classic picture as m and d: "EEE d MMM" becomes
// "ddd d mmm". With widen set a two-digit year grows to four digits, so "dd.MM.yy" gives
// "dd.mm.yyyy"; a single y, ICU's full year, also gives yyyy.
TEST(LanguageSettings, IcuDatePatternsBecomeClassicPictures) {
    struct Case {
        const char* icu;
        bool widen;
        const char* classic;
    };
    // ICU quotes literals with ' and doubles it for an apostrophe, while the picture quotes with
    // ". So 'o''clock' becomes "o'clock", and a bare '' between fields becomes an apostrophe in
    // double quotes.
    const Case cases[] = {
        {"dd.MM.yy", true, "dd.mm.yyyy"},
        {"dd.MM.yy", false, "dd.mm.yy"},
        {"M/d/y", true, "m/d/yyyy"},
        {"EEEE, MMMM d, y", true, "dddd, mmmm d, yyyy"},
        {"EEE d MMM y", true, "ddd d mmm yyyy"},
        {"d 'de' MMMM 'de' y", true, "d \"de\" mmmm \"de\" yyyy"},
        {"d MMMM y 'г'.", true, "d mmmm yyyy \"\xD0\xB3\"."},
        {"EEEE d MMMM G y", true, "dddd d mmmm yyyy"},
        {"y. MM. dd.", true, "yyyy. mm. dd."},
        {"dd 'o''clock'", true, "dd \"o'clock\""},
        {"d''M", true, "d\"'\"m"},
        {"", true, ""},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(ClassicDatePicture(c.icu, c.widen), c.classic) << c.icu;
    }
}

// "d. M. y" gives "." without the blank that follows it. "h:mm a" gives the colon, which comes
// before the blank, and a pattern with nothing between its fields gives an empty string.
TEST(LanguageSettings, SeparatorsAreTheFirstLiteralBetweenFields) {
    EXPECT_EQ(PatternSeparator("dd.MM.yy"), ".");
    EXPECT_EQ(PatternSeparator("d. M. y"), ".");
    EXPECT_EQ(PatternSeparator("H.mm"), ".");
    EXPECT_EQ(PatternSeparator("h:mm a"), ":");
    EXPECT_EQ(PatternSeparator("y/M/d"), "/");
    EXPECT_EQ(PatternSeparator("yMd"), "");
}

// C2 A4 is the currency sign of ICU patterns. Positive formats: 0 is "$1", 1 is "1$", 2 is "$ 1",
// 3 is "1 $". Without a part after ";" the minus goes in front of the positive form, so "$1" gives
// 1 ("-$1") and "1 $" gives 8 ("-1 $"). The explicit parts give 12 ("$ -1") and 0 ("($1)").
TEST(LanguageSettings, CurrencyPatternsBecomeClassicFormats) {
    struct Case {
        const char* icu;
        int positive;
        int negative;
    };
    // C2 A0 is a no-break space and counts as the space of formats 2, 3, 8 and 12. E2 80 8F is a
    // right-to-left mark and must be skipped: the row with the marks expects the same 3 and 8 as
    // the row without.
    const Case cases[] = {
        {"\xC2\xA4#,##0.00", 0, 1},
        {"#,##0.00\xC2\xA0\xC2\xA4", 3, 8},
        {"\xC2\xA4\xC2\xA0#,##0.00;\xC2\xA4\xC2\xA0-#,##0.00", 2, 12},
        {"\xC2\xA4#,##0.00;(\xC2\xA4#,##0.00)", 0, 0},
        {"#,##0.00\xC2\xA4", 1, 5},
        {"\xE2\x80\x8F#,##0.00\xC2\xA0\xE2\x80\x8F\xC2\xA4", 3, 8},
        {"#,##0.00", -1, -1},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(ClassicCurrencyFormat(c.icu), c.positive) << c.icu;
        EXPECT_EQ(ClassicNegCurrFormat(c.icu), c.negative) << c.icu;
    }
}

TEST(LanguageFormatSettings, ScopeInstallsTheLanguageAndRestoresOnEveryPath) {
    // This has to be a copy; a reference would follow the changes below and compare equal to
    // itself.
    const platform::FormatSettings before = platform::CurrentFormatSettings();
    {
        LanguageFormatScope scope(0x0407, 0);
        EXPECT_EQ(platform::CurrentFormatSettings().DecimalSeparator, ",");
    }
    EXPECT_EQ(platform::CurrentFormatSettings(), before);

    // The work also changes a field by hand before it throws. Unwinding must therefore put back
    // the whole set found on entry.
    EXPECT_THROW(
        {
            LanguageFormatScope scope(0x0407, 0);
            platform::CurrentFormatSettings().ShortDateFormat = "changed by the failing work";
            throw std::runtime_error("conversion failed");
        },
        std::runtime_error);
    EXPECT_EQ(platform::CurrentFormatSettings(), before);

    // The lock is free again: another thread can take and leave it.
    bool entered = false;
    // The lock is recursive, so taking it again on this thread would succeed even if a scope had
    // kept it. Were it still held, the join below would not return.
    std::thread other([&] {
        LockFormatSettings();
        entered = true;
        UnlockFormatSettings();
    });
    other.join();
    EXPECT_TRUE(entered);
}

TEST(LanguageFormatSettings, SaveAndRestoreRoundTripUnderTheLock) {
    LockFormatSettings();
    TLanguageSettings saved;
    SaveFormatSettings(saved);
    TLanguageSettings wanted;
    GetLanguageSettings(0x040C, 0, wanted);
    // RestoreFormatSettings installs whatever set it is given, so it serves here to switch to
    // French and later to go back.
    RestoreFormatSettings(wanted);
    EXPECT_EQ(platform::CurrentFormatSettings(), wanted);
    // The lock is recursive (a level the analysis does not count, hence the call of its own).
    [] {
        LanguageFormatScope nested(0x0409, 0);
        EXPECT_EQ(platform::CurrentFormatSettings().DecimalSeparator, ".");
    }();
    // Leaving the nested scope returns to the French set found on its entry, not to the one saved
    // at the start.
    EXPECT_EQ(platform::CurrentFormatSettings(), wanted);
    // Comes before the unlock, or another thread could take the lock and find French settings in
    // place.
    RestoreFormatSettings(saved);
    UnlockFormatSettings();
    EXPECT_EQ(platform::CurrentFormatSettings(), saved);
}

}  // namespace
}  // namespace koralind::engine
