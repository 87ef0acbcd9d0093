/*
 * Translates what ICU knows of a locale into the classic format settings: currency forms as small
 * numbers, date and time pictures in the letters d, m, y and h, separators and names.
 * GetLanguageSettings first fills in defaults, then lets four readers overwrite the fields their
 * locale data supplies, so a reader that gets nothing from ICU can leave the defaults standing.
 * Patterns are decoded to code points, split into pieces or reduced to a shape, and matched
 * against the classic forms. Nothing is cached; each call asks ICU anew.
 */
#include "engine/lang/language_settings.h"

#include <unicode/datefmt.h>
#include <unicode/decimfmt.h>
#include <unicode/dtfmtsym.h>
#include <unicode/locid.h>
#include <unicode/numfmt.h>
#include <unicode/smpdtfmt.h>
#include <unicode/utf8.h>

#include <algorithm>
#include <array>
#include <memory>
#include <optional>

#include "engine/lang/language_support.h"

namespace koralind::engine {

namespace {

// Stands for the currency in an ICU pattern. ICU also gives it as the symbol of a locale without a
// currency of its own, which the UTF-8 form below serves to detect.
constexpr char32_t kCurrencySign = U'\u00A4';
constexpr std::string_view kGenericCurrencySign = "\u00A4";

// The classic negative currency formats in their order: "$" the currency, "n" the number.
constexpr std::array<std::string_view, 16> kNegativeCurrencyForms{
    "($n)", "-$n",  "$-n",  "$n-",  "(n$)", "-n$",  "n-$",   "n$-",
    "-n $", "-$ n", "n $-", "$ n-", "$ -n", "n- $", "($ n)", "(n $)"};

std::u32string Decode(std::string_view text) {
    std::u32string result;
    const int32_t size = static_cast<int32_t>(text.size());
    int32_t offset = 0;
    while (offset < size) {
        UChar32 c = 0;
        U8_NEXT(text.data(), offset, size, c);
        // U8_NEXT reports an ill-formed sequence as a negative value; the replacement character
        // keeps it a valid code point that matches no pattern letter.
        result.push_back(c < 0 ? U'\uFFFD' : static_cast<char32_t>(c));
    }
    return result;
}

void AppendUtf8(std::string& text, char32_t c) {
    // toUTF8String appends, so text keeps what it already holds.
    icu::UnicodeString(static_cast<UChar32>(c)).toUTF8String(text);
}

std::string ToUtf8(const icu::UnicodeString& text) {
    std::string result;
    text.toUTF8String(result);
    return result;
}

// Needs a text that is not empty, since U8_NEXT reads a byte before it looks at the size. Callers
// pass the result of SupplyOrDefault, which is never empty with their fallbacks.
std::string FirstCharacter(std::string_view text) {
    const int32_t size = static_cast<int32_t>(text.size());
    int32_t offset = 0;
    UChar32 c = 0;
    U8_NEXT(text.data(), offset, size, c);
    return std::string(text.substr(0, static_cast<size_t>(offset)));
}

bool IsPatternLetter(char32_t c) {
    return (c >= U'a' && c <= U'z') || (c >= U'A' && c <= U'Z');
}

// Locales also write the no-break space and the narrow no-break space between a number and its
// currency or between date fields.
bool IsSpace(char32_t c) {
    return c == U' ' || c == U'\u00A0' || c == U'\u202F';
}

// Direction marks that right-to-left locales put in their patterns; they carry no field.
bool IsDirectionMark(char32_t c) {
    return c == U'\u200E' || c == U'\u200F' || c == U'\u061C';
}

// One piece of an ICU date pattern: a run of one field letter, or literal text.
struct PatternPiece {
    char32_t letter = 0;  // 0 for literal text
    size_t count = 0;
    std::u32string literal;
    // True for text that stood between apostrophes; such text keeps its quotes in the classic
    // picture even when it holds no letter.
    bool quoted = false;
};

// Cuts a pattern into field runs and literals in their order: "d 'de' MMMM" becomes d once, " ",
// "de" marked as quoted, " ", and M four times.
std::vector<PatternPiece> SplitPattern(std::u32string_view pattern) {
    std::vector<PatternPiece> pieces;
    // Extends the last piece if it is a literal of the same kind, otherwise starts a new one. The
    // reference points into the vector, so it must be used before the next push_back.
    auto literalPiece = [&](bool quoted) -> PatternPiece& {
        if (pieces.empty() || pieces.back().letter != 0 || pieces.back().quoted != quoted) {
            pieces.push_back(PatternPiece{0, 0, {}, quoted});
        }
        return pieces.back();
    };
    for (size_t i = 0; i < pattern.size();) {
        const char32_t c = pattern[i];
        if (c == U'\'') {
            // Two apostrophes outside quotes mean one literal apostrophe and open no quoted
            // section.
            if (i + 1 < pattern.size() && pattern[i + 1] == U'\'') {
                literalPiece(false).literal.push_back(U'\'');
                i += 2;
                continue;
            }
            std::u32string text;
            // Inside quotes a doubled apostrophe is again a literal one, and a single one ends the
            // section. A section that is never closed runs to the end of the pattern.
            for (++i; i < pattern.size(); ++i) {
                if (pattern[i] != U'\'') {
                    text.push_back(pattern[i]);
                } else if (i + 1 < pattern.size() && pattern[i + 1] == U'\'') {
                    text.push_back(U'\'');
                    ++i;
                } else {
                    break;
                }
            }
            // Steps over the closing apostrophe; after an unclosed section this goes past the end,
            // which the outer loop's size test allows for.
            ++i;
            literalPiece(true).literal += text;
        } else if (IsPatternLetter(c)) {
            size_t count = 0;
            while (i < pattern.size() && pattern[i] == c) ++count, ++i;
            pieces.push_back(PatternPiece{c, count, {}, false});
        } else {
            if (!IsDirectionMark(c)) literalPiece(false).literal.push_back(c);
            ++i;
        }
    }
    return pieces;
}

// The classic letters of an ICU date field; empty for fields the classic format lacks.
std::string ClassicDateField(char32_t letter, size_t count, bool widenTwoDigitYear) {
    switch (letter) {
        case U'y':
        case U'Y':
        case U'u':
            // With widening, "yy" gives "yyyy" too; a single y already means the full year in ICU.
            return (count == 2 && !widenTwoDigitYear) ? "yy" : "yyyy";
        case U'M':
        case U'L':
            // The cap turns the one-letter month form MMMMM into "mmmm", the full name, because
            // the classic letters stop at four.
            return std::string(std::min<size_t>(count, 4), 'm');
        case U'd':
            return count == 1 ? "d" : "dd";
        case U'E':
            return count <= 3 ? "ddd" : "dddd";
        case U'c':
        case U'e':
            // One or two of these letters ask for the weekday as a number, which has no classic
            // field, so the result is empty.
            return count <= 2 ? "" : count == 3 ? "ddd" : "dddd";
        default:
            return "";
    }
}

// A literal in the classic format: letters (which the classic format reads as fields) and
// quote characters are written inside double quotes.
void AppendClassicLiteral(std::string& out, std::u32string_view literal, bool quoted) {
    // Only ASCII letters count here, so unquoted text such as 年 after a year passes through bare.
    const bool needsQuotes = quoted || std::any_of(literal.begin(), literal.end(), [](char32_t c) {
                                 return IsPatternLetter(c) || c == U'\'' || c == U'"';
                             });
    if (!needsQuotes) {
        for (char32_t c : literal) AppendUtf8(out, c);
        return;
    }
    out.push_back('"');
    for (char32_t c : literal) {
        // A double quote inside the literal would end the quoted part early, so it is left out.
        if (c != U'"') AppendUtf8(out, c);
    }
    out.push_back('"');
}

std::string Trimmed(std::string text) {
    const size_t first = text.find_first_not_of(' ');
    if (first == std::string::npos) return {};
    return text.substr(first, text.find_last_not_of(' ') - first + 1);
}

// The currency pattern reduced to the tokens of the classic forms: "$", "n", "-", "(", ")" and
// one " " for any run of spaces.
std::string CurrencyShape(std::u32string_view subpattern) {
    // A repeated "$", "n" or " " collapses into one token, so "¤#,##0.00" becomes "$n" and
    // "#,##0.00 ¤" becomes "n $". Signs and parentheses are kept one by one, and other characters
    // are skipped.
    std::string shape;
    auto add = [&](char token) {
        if (shape.empty() || shape.back() != token ||
            (token != '$' && token != 'n' && token != ' ')) {
            shape.push_back(token);
        }
    };
    for (char32_t c : subpattern) {
        if (c == kCurrencySign) {
            add('$');
        } else if (c == U'#' || c == U'0' || c == U',' || c == U'.' || (c >= U'1' && c <= U'9')) {
            add('n');
        } else if (c == U'-' || c == U'(' || c == U')') {
            add(static_cast<char>(c));
        } else if (IsSpace(c)) {
            add(' ');
        }
    }
    return shape;
}

std::pair<std::u32string, std::u32string> SplitCurrencyPattern(std::string_view icuPattern) {
    const std::u32string pattern = Decode(icuPattern);
    const size_t semicolon = pattern.find(U';');
    // An ICU pattern without a negative part means the positive one with a minus in front:
    // "#,##0.00 ¤" yields "-#,##0.00 ¤", whose shape "-n $" is classic form 8.
    if (semicolon == std::u32string::npos) return {pattern, U"-" + pattern};
    return {pattern.substr(0, semicolon), pattern.substr(semicolon + 1)};
}

}  // namespace

// Rewrites each field and literal in turn: "EEEE, MMMM d, y" becomes "dddd, mmmm d, yyyy". In "d
// MMMM y G" the era has no classic field, and the space left behind it goes in the final trim.
std::string ClassicDatePicture(std::string_view icuPattern, bool widenTwoDigitYear) {
    std::string out;
    bool afterDroppedField = false;
    for (const PatternPiece& piece : SplitPattern(Decode(icuPattern))) {
        if (piece.letter != 0) {
            const std::string field =
                ClassicDateField(piece.letter, piece.count, widenTwoDigitYear);
            out += field;
            // Remembered only up to the next piece, so that spaces are dropped just where a field
            // has vanished and a space or nothing stands before it.
            afterDroppedField = field.empty();
            continue;
        }
        std::u32string_view literal = piece.literal;
        // A dropped era leaves the spaces on both of its sides; keep one.
        if (afterDroppedField && !piece.quoted && (out.empty() || out.back() == ' ')) {
            while (!literal.empty() && literal.front() == U' ') literal.remove_prefix(1);
        }
        AppendClassicLiteral(out, literal, piece.quoted);
        afterDroppedField = false;
    }
    return Trimmed(out);
}

std::string PatternSeparator(std::string_view icuPattern) {
    const std::vector<PatternPiece> pieces = SplitPattern(Decode(icuPattern));
    // Looks only at literals that follow a field and are not the last piece, so text at either end
    // is passed over. "d. M. y" gives "."; "d MMM y" has nothing but spaces between its fields and
    // gives an empty string, which callers replace by a default.
    for (size_t i = 1; i + 1 < pieces.size(); ++i) {
        if (pieces[i].letter != 0 || pieces[i - 1].letter == 0) continue;
        for (char32_t c : pieces[i].literal) {
            if (IsSpace(c)) continue;
            std::string separator;
            AppendUtf8(separator, c);
            return separator;
        }
    }
    return {};
}

// The index in kForms is the classic number, so the order of the forms must not change. -1 means
// that the shape matches none of them.
int ClassicCurrencyFormat(std::string_view icuPattern) {
    const std::string shape = CurrencyShape(SplitCurrencyPattern(icuPattern).first);
    constexpr std::array<std::string_view, 4> kForms{"$n", "n$", "$ n", "n $"};
    for (size_t i = 0; i < kForms.size(); ++i) {
        if (shape == kForms[i]) return static_cast<int>(i);
    }
    return -1;
}

// Works like ClassicCurrencyFormat on the negative part: "¤#,##0.00;(¤#,##0.00)" has the shape
// "($n)" and gives 0.
int ClassicNegCurrFormat(std::string_view icuPattern) {
    const std::string shape = CurrencyShape(SplitCurrencyPattern(icuPattern).second);
    for (size_t i = 0; i < kNegativeCurrencyForms.size(); ++i) {
        if (shape == kNegativeCurrencyForms[i]) return static_cast<int>(i);
    }
    return -1;
}

namespace {

// The defaults for what a locale does not supply, in the classic letters.
constexpr std::string_view kDefaultCurrency = "$";
constexpr std::string_view kDefaultDateSeparator = "/";
constexpr std::string_view kDefaultShortDate = "m/d/yyyy";
constexpr std::string_view kDefaultLongDate = "dddd, mmmm dd, yyyy";
constexpr std::string_view kDefaultTimeSeparator = ":";
constexpr int kDefaultCurrencyDecimals = 2;

// The classic positive forms each have one matching negative form with a leading minus.
int NegativeFormForPositive(int currencyFormat) {
    // Indexes into kNegativeCurrencyForms: "$n" goes to "-$n" (1), "n$" to "-n$" (5), "$ n" to "-$
    // n" (9) and "n $" to "-n $" (8). The argument must be 0 to 3.
    constexpr std::array<int, 4> kNegatives{1, 5, 9, 8};
    return kNegatives[static_cast<size_t>(currencyFormat)];
}

std::string SupplyOrDefault(const icu::UnicodeString& value, std::string_view fallback) {
    return value.isEmpty() ? std::string(fallback) : ToUtf8(value);
}

void ReadNumberSettings(const icu::Locale& locale, TLanguageSettings& settings) {
    UErrorCode status = U_ZERO_ERROR;
    const icu::DecimalFormatSymbols symbols(locale, status);
    if (U_SUCCESS(status)) {
        const std::string currency =
            ToUtf8(symbols.getSymbol(icu::DecimalFormatSymbols::kCurrencySymbol));
        settings.CurrencyString = (currency.empty() || currency == kGenericCurrencySign)
                                      ? std::string(kDefaultCurrency)
                                      : currency;
        // The separators are cut to one character, whatever length the locale's symbol has.
        settings.ThousandSeparator = FirstCharacter(SupplyOrDefault(
            symbols.getSymbol(icu::DecimalFormatSymbols::kGroupingSeparatorSymbol), ","));
        settings.DecimalSeparator = FirstCharacter(SupplyOrDefault(
            symbols.getSymbol(icu::DecimalFormatSymbols::kDecimalSeparatorSymbol), "."));
    }
    // ICU calls do nothing when handed a failed status, so without this reset a failure to read
    // the symbols would also lose the currency pattern.
    status = U_ZERO_ERROR;
    std::unique_ptr<icu::NumberFormat> format(
        icu::NumberFormat::createCurrencyInstance(locale, status));
    // The cast gives null both for a missing format and for one of another class; either way the
    // currency defaults stay.
    const auto* decimal = dynamic_cast<const icu::DecimalFormat*>(format.get());
    if (U_FAILURE(status) || decimal == nullptr) return;
    icu::UnicodeString pattern;
    const std::string utf8Pattern = ToUtf8(decimal->toPattern(pattern));
    // An unknown shape (-1) becomes form 0, which also keeps the index for NegativeFormForPositive
    // in range.
    settings.CurrencyFormat = std::max(0, ClassicCurrencyFormat(utf8Pattern));
    const int negative = ClassicNegCurrFormat(utf8Pattern);
    settings.NegCurrFormat =
        negative >= 0 ? negative : NegativeFormForPositive(settings.CurrencyFormat);
    // The digits follow the locale's currency: 2 for the euro, 0 for the yen.
    settings.CurrencyDecimals = decimal->getMaximumFractionDigits();
}

// Accepts null, which ICU's factory functions return on failure; the cast then yields null and the
// answer is nullopt.
std::optional<std::string> SimplePattern(icu::DateFormat* format) {
    const auto* simple = dynamic_cast<const icu::SimpleDateFormat*>(format);
    if (simple == nullptr) return std::nullopt;
    icu::UnicodeString pattern;
    return ToUtf8(simple->toPattern(pattern));
}

void ReadDateSettings(const icu::Locale& locale, TLanguageSettings& settings) {
    std::unique_ptr<icu::DateFormat> shortDate(
        icu::DateFormat::createDateInstance(icu::DateFormat::kShort, locale));
    std::unique_ptr<icu::DateFormat> longDate(
        icu::DateFormat::createDateInstance(icu::DateFormat::kFull, locale));
    if (const std::optional<std::string> pattern = SimplePattern(shortDate.get())) {
        const std::string separator = PatternSeparator(*pattern);
        settings.DateSeparator = separator.empty() ? std::string(kDefaultDateSeparator) : separator;
        // Widening makes "M/d/yy" into "m/d/yyyy", so short dates show the century.
        settings.ShortDateFormat = ClassicDatePicture(*pattern, true);
    }
    if (const std::optional<std::string> pattern = SimplePattern(longDate.get())) {
        settings.LongDateFormat = ClassicDatePicture(*pattern, true);
    }
}

// The time formats are composed as the classic settings compose them: an hour with or without
// a leading zero, minutes (and seconds), and an AM/PM suffix on a 12-hour clock.
void ReadTimeSettings(const icu::Locale& locale, TLanguageSettings& settings) {
    std::unique_ptr<icu::DateFormat> shortTime(
        icu::DateFormat::createTimeInstance(icu::DateFormat::kShort, locale));
    bool leadingZero = false;
    bool twelveHour = false;
    if (const std::optional<std::string> pattern = SimplePattern(shortTime.get())) {
        const std::string separator = PatternSeparator(*pattern);
        settings.TimeSeparator = separator.empty() ? std::string(kDefaultTimeSeparator) : separator;
        // The letters h and K belong to 12-hour clocks, H and k to 24-hour ones. "h:mm a" leads to
        // "h:mm AMPM", while "HH:mm" leads to "hh:mm".
        for (const PatternPiece& piece : SplitPattern(Decode(*pattern))) {
            if (piece.letter == U'h' || piece.letter == U'K') twelveHour = true;
            if (piece.letter == U'h' || piece.letter == U'K' || piece.letter == U'H' ||
                piece.letter == U'k') {
                leadingZero = piece.count >= 2;
            }
        }
    }
    const std::string hour = leadingZero ? "hh" : "h";
    const std::string suffix = twelveHour ? " AMPM" : "";
    // The picture is written with ":" for every locale; the locale's own character is kept in
    // TimeSeparator alone.
    settings.ShortTimeFormat = hour + ":mm" + suffix;
    settings.LongTimeFormat = hour + ":mm:ss" + suffix;
}

// Copies names from entry first on. A null array, a short one or an empty name leaves the target's
// entry as it was, so earlier values survive.
template <size_t N>
void CopyNames(const icu::UnicodeString* names, int32_t count, int32_t first,
               std::array<std::string, N>& target) {
    for (size_t i = 0; i < N; ++i) {
        const int32_t index = first + static_cast<int32_t>(i);
        if (names != nullptr && index < count && !names[index].isEmpty()) {
            target[i] = ToUtf8(names[index]);
        }
    }
}

void ReadNames(const icu::Locale& locale, TLanguageSettings& settings) {
    UErrorCode status = U_ZERO_ERROR;
    const icu::DateFormatSymbols symbols(locale, status);
    if (U_FAILURE(status)) return;
    using Symbols = icu::DateFormatSymbols;
    int32_t count = 0;
    // This array and those below belong to symbols, so their texts are copied out before it goes
    // out of scope.
    const icu::UnicodeString* amPm = symbols.getAmPmStrings(count);
    if (count >= 2) {
        settings.TimeAMString = SupplyOrDefault(amPm[0], "AM");
        settings.TimePMString = SupplyOrDefault(amPm[1], "PM");
    }
    // The FORMAT context gives the names as they appear inside a date, which in some languages
    // differ from the names standing alone.
    const icu::UnicodeString* names =
        symbols.getMonths(count, Symbols::FORMAT, Symbols::ABBREVIATED);
    CopyNames(names, count, 0, settings.ShortMonthNames);
    names = symbols.getMonths(count, Symbols::FORMAT, Symbols::WIDE);
    CopyNames(names, count, 0, settings.LongMonthNames);
    // ICU's weekday arrays start with an empty entry; Sunday is entry 1.
    names = symbols.getWeekdays(count, Symbols::FORMAT, Symbols::ABBREVIATED);
    CopyNames(names, count, 1, settings.ShortDayNames);
    names = symbols.getWeekdays(count, Symbols::FORMAT, Symbols::WIDE);
    CopyNames(names, count, 1, settings.LongDayNames);
}

// The settings a language gets where its locale supplies nothing.
TLanguageSettings LocaleDefaults() {
    // The number separators, the AM and PM texts and the names are not set here; they keep the
    // values TLanguageSettings itself starts with.
    TLanguageSettings settings;
    settings.CurrencyString = kDefaultCurrency;
    settings.CurrencyFormat = 0;
    settings.NegCurrFormat = 0;
    settings.CurrencyDecimals = kDefaultCurrencyDecimals;
    settings.DateSeparator = kDefaultDateSeparator;
    settings.ShortDateFormat = kDefaultShortDate;
    settings.LongDateFormat = kDefaultLongDate;
    settings.TimeSeparator = kDefaultTimeSeparator;
    settings.ShortTimeFormat = "h:mm AMPM";
    settings.LongTimeFormat = "h:mm:ss AMPM";
    return settings;
}

}  // namespace

void GetLanguageSettings(std::uint16_t language, std::uint16_t sort, TLanguageSettings& settings) {
    // Clears whatever the caller's record held. Language 0 stops here and keeps the plain
    // TLanguageSettings values.
    settings = TLanguageSettings{};
    if (language == 0) return;
    settings = LocaleDefaults();
    // A pair without a locale keeps the defaults. A known one is looked up again with the default
    // sort, because the sort changes the order of texts and not their formats.
    if (!IcuLocaleFor(language, sort)) return;
    const std::optional<std::string> localeName = IcuLocaleFor(language, kDefaultSortId);
    // The engine's conversions know the Gregorian calendar and ASCII digits only, so locales
    // whose defaults are other calendars (Thai, Farsi, Arabic) or digits take those instead.
    const std::string base = localeName->substr(0, localeName->find('@'));
    // Keywords already in the name are cut off first, so a name such as de_DE@collation=phonebook
    // goes in as de_DE with just these two.
    const icu::Locale locale =
        icu::Locale::createFromName((base + "@calendar=gregorian;numbers=latn").c_str());
    // The four readers write separate fields and read none of each other's, so their order does
    // not matter; all must come after LocaleDefaults, which would overwrite their results.
    ReadNumberSettings(locale, settings);
    ReadDateSettings(locale, settings);
    ReadTimeSettings(locale, settings);
    ReadNames(locale, settings);
}

}  // namespace koralind::engine
