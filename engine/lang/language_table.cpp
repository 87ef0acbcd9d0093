/*
 * Holds the fixed language table and answers lookups on it by linear search. A language name leads
 * to an id, and an id leads to a table position. The position decides which sort-order names are
 * offered, and the index of a name in that list is its sort id. A language and sort pair is then
 * turned into an ICU locale, which the validity check tries against ICU's own data. The table is
 * constant and no state is kept here between calls, so the lookups may come in any order.
 */
#include "engine/lang/language_table.h"

#include <unicode/ures.h>

#include <algorithm>

namespace koralind::engine {

namespace {

// The order is fixed: positions 48 to 52 are the German languages. Windows' 0x040A is the
// traditional Spanish sort, so Castilian carries ICU's traditional collation; Spanish (Modern)
// has the default one.
constexpr std::array<TLanguageEntry, kLanguageCount> kLanguages{{
    {"ANSI Standard", 0x0000, ""},
    {"Afrikaans", 0x0436, "af_ZA"},
    {"Albanian", 0x041C, "sq_AL"},
    {"Arabic (Saudi Arabia)", 0x0401, "ar_SA"},
    {"Arabic (Iraq)", 0x0801, "ar_IQ"},
    {"Arabic (Egypt)", 0x0C01, "ar_EG"},
    {"Arabic (Libya)", 0x1001, "ar_LY"},
    {"Arabic (Algeria)", 0x1401, "ar_DZ"},
    {"Arabic (Morocco)", 0x1801, "ar_MA"},
    {"Arabic (Tunisia)", 0x1C01, "ar_TN"},
    {"Arabic (Oman)", 0x2001, "ar_OM"},
    {"Arabic (Yemen)", 0x2401, "ar_YE"},
    {"Arabic (Syria)", 0x2801, "ar_SY"},
    {"Arabic (Jordan)", 0x2C01, "ar_JO"},
    {"Arabic (Lebanon)", 0x3001, "ar_LB"},
    {"Arabic (Kuwait)", 0x3401, "ar_KW"},
    {"Arabic (U.A.E)", 0x3801, "ar_AE"},
    {"Arabic (Bahrain)", 0x3C01, "ar_BH"},
    {"Arabic (Qatar)", 0x4001, "ar_QA"},
    {"Basque", 0x042D, "eu_ES"},
    {"Belarusian", 0x0423, "be_BY"},
    {"Bulgarian", 0x0402, "bg_BG"},
    {"Catalan", 0x0403, "ca_ES"},
    {"Croatian", 0x041A, "hr_HR"},
    {"Czech", 0x0405, "cs_CZ"},
    {"Danish", 0x0406, "da_DK"},
    {"Dutch (Standard)", 0x0413, "nl_NL"},
    {"Dutch (Belgian)", 0x0813, "nl_BE"},
    {"English (USA)", 0x0409, "en_US"},
    {"English (UK)", 0x0809, "en_GB"},
    {"English (Australian)", 0x0C09, "en_AU"},
    {"English (Canadian)", 0x1009, "en_CA"},
    {"English (New Zealand)", 0x1409, "en_NZ"},
    {"English (Irish)", 0x1809, "en_IE"},
    {"English (South Africa)", 0x1C09, "en_ZA"},
    {"English (Jamaica)", 0x2009, "en_JM"},
    {"English (Caribbean)", 0x2409, "en_029"},
    {"English (Belize)", 0x2809, "en_BZ"},
    {"English (Trinidad)", 0x2C09, "en_TT"},
    {"Estonian", 0x0425, "et_EE"},
    {"Faeroese", 0x0438, "fo_FO"},
    {"Farsi", 0x0429, "fa_IR"},
    {"Finnish", 0x040B, "fi_FI"},
    {"French (Standard)", 0x040C, "fr_FR"},
    {"French (Belgian)", 0x080C, "fr_BE"},
    {"French (Canadian)", 0x0C0C, "fr_CA"},
    {"French (Swiss)", 0x100C, "fr_CH"},
    {"French (Luxembourg)", 0x140C, "fr_LU"},
    {"German (Standard)", 0x0407, "de_DE"},
    {"German (Swiss)", 0x0807, "de_CH"},
    {"German (Austrian)", 0x0C07, "de_AT"},
    {"German (Luxembourg)", 0x1007, "de_LU"},
    {"German (Liechtenstein)", 0x1407, "de_LI"},
    {"Greek", 0x0408, "el_GR"},
    {"Hebrew", 0x040D, "he_IL"},
    {"Hungarian", 0x040E, "hu_HU"},
    {"Icelandic", 0x040F, "is_IS"},
    {"Indonesian", 0x0421, "id_ID"},
    {"Italian (Standard)", 0x0410, "it_IT"},
    {"Italian (Swiss)", 0x0810, "it_CH"},
    {"Latvian", 0x0426, "lv_LV"},
    {"Lithuanian", 0x0427, "lt_LT"},
    {"Norwegian (Bokmal)", 0x0414, "nb_NO"},
    {"Norwegian (Nynorsk)", 0x0814, "nn_NO"},
    {"Polish", 0x0415, "pl_PL"},
    {"Portuguese (Standard)", 0x0816, "pt_PT"},
    {"Portuguese (Brazilian)", 0x0416, "pt_BR"},
    {"Romanian", 0x0418, "ro_RO"},
    {"Russian", 0x0419, "ru_RU"},
    {"Serbian (Latin)", 0x081A, "sr_Latn_RS"},
    {"Serbian (Cyrillic)", 0x0C1A, "sr_Cyrl_RS"},
    {"Slovak", 0x041B, "sk_SK"},
    {"Slovenian", 0x0424, "sl_SI"},
    {"Spanish (Castilian)", 0x040A, "es_ES@collation=traditional"},
    {"Spanish (Mexican)", 0x080A, "es_MX"},
    {"Spanish (Modern)", 0x0C0A, "es_ES"},
    {"Spanish (Guatemala)", 0x100A, "es_GT"},
    {"Spanish (Costa Rica)", 0x140A, "es_CR"},
    {"Spanish (Panama)", 0x180A, "es_PA"},
    {"Spanish (Dominican Republic)", 0x1C0A, "es_DO"},
    {"Spanish (Venezuela)", 0x200A, "es_VE"},
    {"Spanish (Colombia)", 0x240A, "es_CO"},
    {"Spanish (Peru)", 0x280A, "es_PE"},
    {"Spanish (Argentina)", 0x2C0A, "es_AR"},
    {"Spanish (Ecuador)", 0x300A, "es_EC"},
    {"Spanish (Chile)", 0x340A, "es_CL"},
    {"Spanish (Uruguay)", 0x380A, "es_UY"},
    {"Spanish (Paraguay)", 0x3C0A, "es_PY"},
    {"Spanish (Bolivia)", 0x400A, "es_BO"},
    {"Spanish (El Salvador)", 0x440A, "es_SV"},
    {"Spanish (Honduras)", 0x480A, "es_HN"},
    {"Spanish (Nicaragua)", 0x4C0A, "es_NI"},
    {"Spanish (Puerto Rico)", 0x500A, "es_PR"},
    {"Swedish (Standard)", 0x041D, "sv_SE"},
    {"Swedish (Finland)", 0x081D, "sv_FI"},
    {"Thai", 0x041E, "th_TH"},
    {"Turkish", 0x041F, "tr_TR"},
    {"Ukranian", 0x0422, "uk_UA"},
    {"Vietnamese", 0x042A, "vi_VN"},
}};

// Language and sort names are plain ASCII, so an ASCII case fold is the whole comparison.
bool SameNameIgnoringCase(std::string_view a, std::string_view b) {
    // Fixed ASCII arithmetic ('a' 97 becomes 'A' 65) keeps the result independent of the process
    // locale; other bytes compare as they are.
    auto fold = [](char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 32) : c; };
    // The sizes must be compared first: std::equal reads as many characters of b as a has, and
    // would run past a shorter b.
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(),
                                              [&](char x, char y) { return fold(x) == fold(y); });
}

// Returns a position in kLanguages, so "german (swiss)" gives 49. Position 0 is a real entry,
// which is why a miss is -1.
int LanguageIndexFromName(std::string_view name) {
    for (int i = 0; i < kLanguageCount; ++i) {
        if (SameNameIgnoringCase(kLanguages[static_cast<size_t>(i)].Name, name)) return i;
    }
    return -1;
}

constexpr std::string_view kGermanPhoneBookLocale = "de@collation=phonebook";

// A position of -1, from a failed lookup, lies below the range and so counts as not German.
bool IsGermanPosition(int position) {
    return position >= kFirstGermanPosition && position <= kLastGermanPosition;
}

// ICU answers every locale with some data; only a fallback to the root or the default locale
// means it knows nothing of the language.
bool IcuHasLocaleData(const std::string& locale) {
    UErrorCode status = U_ZERO_ERROR;
    UResourceBundle* bundle = ures_open(nullptr, locale.c_str(), &status);
    // ICU's warnings count as success, so a regional locale answered from its parent language
    // still passes; only the default warning has to be excluded by name.
    const bool known = U_SUCCESS(status) && status != U_USING_DEFAULT_WARNING;
    // Runs after a failed open too, when bundle is null; ICU accepts that.
    ures_close(bundle);
    return known;
}

}  // namespace

const std::array<TLanguageEntry, kLanguageCount>& LanguageList() {
    return kLanguages;
}

bool IsLanguageName(std::string_view name) {
    // Position 0 counts, so "ANSI Standard" is a language name.
    return LanguageIndexFromName(name) >= 0;
}

std::uint16_t LanguageIDFromName(std::string_view name) {
    const int position = LanguageIndexFromName(name);
    // The sign is tested before the cast, since -1 as size_t would index far outside the table.
    // "ANSI Standard" also yields 0, so only IsLanguageName tells it from an unknown name.
    return position < 0 ? 0 : kLanguages[static_cast<size_t>(position)].Id;
}

int LanguageIndexFromID(std::uint16_t language) {
    for (int i = 0; i < kLanguageCount; ++i) {
        if (kLanguages[static_cast<size_t>(i)].Id == language) return i;
    }
    return -1;
}

// The order of the names is a contract: SortIDFromName returns the index as the sort id, so the
// default order must stay at kDefaultSortId (0) and the phone book at kGermanPhoneBookSortId (1).
void GetSortOrderNames(int position, std::vector<std::string>& list) {
    list.clear();
    list.emplace_back(kDefaultOrderName);
    if (IsGermanPosition(position)) list.emplace_back(kGermanPhoneBookOrderName);
}

bool IsSortName(std::uint16_t language, std::string_view name) {
    std::vector<std::string> names;
    // An id outside the table gives position -1, for which just the default order is listed.
    GetSortOrderNames(LanguageIndexFromID(language), names);
    return std::any_of(names.begin(), names.end(), [&](const std::string& sortName) {
        return SameNameIgnoringCase(sortName, name);
    });
}

std::uint16_t SortIDFromName(std::uint16_t language, std::string_view name) {
    std::vector<std::string> names;
    GetSortOrderNames(LanguageIndexFromID(language), names);
    // For 0x0807 the position is 49, two names are listed and "german phone book order" gives 1.
    // For 0x0409 one name is listed, so the same text falls through to 0.
    for (size_t sortId = 0; sortId < names.size(); ++sortId) {
        if (SameNameIgnoringCase(names[sortId], name)) return static_cast<std::uint16_t>(sortId);
    }
    return kDefaultSortId;
}

std::optional<std::string> IcuLocaleFor(std::uint16_t language, std::uint16_t sort) {
    const int position = LanguageIndexFromID(language);
    // Language 0 needs its own test because it is found at position 0 and would pass the position
    // check.
    if (language == 0 || position < 0) return std::nullopt;
    // The phone-book order is the same German (DIN) one for all five German languages; ICU's
    // Austrian phone book is another order, so the regions are left out here.
    if (sort == kGermanPhoneBookSortId && IsGermanPosition(position)) {
        return std::string(kGermanPhoneBookLocale);
    }
    // Sort id 1 of a language that is not German ends here, as does any id above 1.
    if (sort != kDefaultSortId) return std::nullopt;
    // May carry a collation keyword, as 0x040A does; CaseLocaleFor cuts it off at the "@" before
    // mapping case.
    return std::string(kLanguages[static_cast<size_t>(position)].IcuLocale);
}

bool IsValidLanguage(std::uint16_t language, std::uint16_t sort) {
    // Must come first, because IcuLocaleFor answers nothing for language 0 and it would be
    // refused. The sort id is not looked at here.
    if (language == 0) return true;
    const std::optional<std::string> locale = IcuLocaleFor(language, sort);
    // has_value guards the dereference, so an unknown id or sort gives false without asking ICU.
    return locale.has_value() && IcuHasLocaleData(*locale);
}

}  // namespace koralind::engine
