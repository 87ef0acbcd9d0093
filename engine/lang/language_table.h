#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace koralind::engine {

// One entry of the table of languages known by name: the name SQL's LANGUAGE '...' clause
// matches, the 16-bit language id stored in table headers, and the ICU locale that stands in for
// the id. Names keep their historical spellings ("Faeroese", "Ukranian"): stored SQL texts use
// them.
struct TLanguageEntry {
    std::string_view Name;
    std::uint16_t Id;
    std::string_view IcuLocale;  // empty for language 0, which never reaches ICU
};

inline constexpr int kLanguageCount = 99;
// The German languages occupy these table positions; they alone offer the phone-book order.
inline constexpr int kFirstGermanPosition = 48;
inline constexpr int kLastGermanPosition = 52;

inline constexpr std::uint16_t kDefaultSortId = 0;
inline constexpr std::uint16_t kGermanPhoneBookSortId = 1;
inline constexpr std::string_view kDefaultOrderName = "Default Order";
inline constexpr std::string_view kGermanPhoneBookOrderName = "German Phone Book Order";

// The fixed table, in its fixed order (positions matter, see above).
const std::array<TLanguageEntry, kLanguageCount>& LanguageList();

// True when name is in the language table (letter case ignored).
bool IsLanguageName(std::string_view name);
// The language id of the named language; 0 when the name is not in the table.
std::uint16_t LanguageIDFromName(std::string_view name);
// Position of the first table entry with the id; -1 when none has it.
int LanguageIndexFromID(std::uint16_t language);
// Clears list and fills it with the sort-order names of the table position, sort id order.
// A position outside the table offers only "Default Order".
void GetSortOrderNames(int position, std::vector<std::string>& list);
// True when name (letter case ignored) is one of the sort orders of the language.
bool IsSortName(std::uint16_t language, std::string_view name);
// The sort id of that sort-order name; 0 when it is not one.
std::uint16_t SortIDFromName(std::uint16_t language, std::string_view name);

// The ICU locale for a language and sort pair ("de_CH", "de@collation=phonebook"); nothing when
// the language id is 0, not in the table, or the sort id is not one of the language's sort
// orders. Formats and case rules take the default order's locale, which names the region.
std::optional<std::string> IcuLocaleFor(std::uint16_t language, std::uint16_t sort);

// Whether a table with this language and sort can be used: language 0 always can; any other
// needs a known locale whose language ICU has data for. Table creation and the header check
// refuse the others with errLanguageNotAvailable.
bool IsValidLanguage(std::uint16_t language, std::uint16_t sort);

}  // namespace koralind::engine
