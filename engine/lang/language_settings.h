#pragma once

#include <string>
#include <string_view>

// Conversions from ICU's locale patterns (UTF-8) to the classic format-settings forms, shared by
// GetLanguageSettings and its tests.

namespace koralind::engine {

// An ICU date pattern ("dd.MM.yy", "EEEE, d. MMMM y") in the classic picture letters
// ("dd.mm.yyyy", "dddd, d. mmmm yyyy"). Quoted ICU literals become double-quoted literals; eras
// and fields without a classic letter are dropped. With widenTwoDigitYear a "yy" year becomes
// "yyyy".
std::string ClassicDatePicture(std::string_view icuPattern, bool widenTwoDigitYear);

// The first separator between two fields of an ICU pattern, skipping spaces; empty when there
// is none.
std::string PatternSeparator(std::string_view icuPattern);

// The classic currency format (0 "$1", 1 "1$", 2 "$ 1", 3 "1 $") of an ICU currency pattern,
// -1 when the pattern has no currency sign.
int ClassicCurrencyFormat(std::string_view icuPattern);
// The classic negative currency format (0 "($1)" ... 15 "(1 $)") of an ICU currency pattern;
// without a negative subpattern the negative form is the positive one behind a minus sign, as
// ICU formats it. -1 when no classic format matches.
int ClassicNegCurrFormat(std::string_view icuPattern);

}  // namespace koralind::engine
