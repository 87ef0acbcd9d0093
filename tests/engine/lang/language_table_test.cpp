/*
 * Pins the fixed language table and the lookups built on it. Names lead to ids, ids to table
 * positions, positions to the sort orders on offer, and a language with a sort id to an ICU
 * locale. Several lookups answer 0 for an unknown name, which is also a real id, so the tests
 * check them together with the matching yes-or-no function.
 */
#include "engine/lang/language_table.h"

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "engine/lang/language_support.h"

namespace koralind::engine {
namespace {

TEST(LanguageTable, LanguageAndLocaleIdsAreBuiltLikeThePlatformMacros) {
    // The sublanguage sits above the low ten bits: 0x14 shifted left by 10 is 0x5000, and with
    // 0x0A that makes 0x500A.
    EXPECT_EQ(MakeLangID(0x07, 1), 0x0407);
    EXPECT_EQ(MakeLangID(0x0A, 0x14), 0x500A);
    // The sort id sits above the 16 bits of the language: 1 shifted left by 16, plus 0x0407, is
    // 0x10407.
    EXPECT_EQ(MakeLCID(0x0407, 1), 0x10407u);
    EXPECT_EQ(LanguageOfLCID(0x10407), 0x0407);
    EXPECT_EQ(SortOfLCID(0x10407), 1);
}

TEST(LanguageTable, KeepsItsFixedOrderAndSpellings) {
    const auto& list = LanguageList();
    EXPECT_EQ(list.front().Name, "ANSI Standard");
    EXPECT_EQ(list.front().Id, 0);
    EXPECT_EQ(list.back().Name, "Vietnamese");
    EXPECT_EQ(list[40].Name, "Faeroese");
    // Lookups compare with the spelling in the table, so a changed spelling would turn away
    // callers that pass this one.
    EXPECT_EQ(list[97].Name, "Ukranian");
    // The German entries must stay in one run, because GetSortOrderNames is given a position and
    // not an id.
    for (int position = kFirstGermanPosition; position <= kLastGermanPosition; ++position) {
        EXPECT_EQ(std::string(list[static_cast<size_t>(position)].Name).rfind("German (", 0), 0u)
            << position;
    }
    std::set<std::uint16_t> ids;
    for (const TLanguageEntry& entry : list) ids.insert(entry.Id);
    EXPECT_EQ(ids.size(), list.size()) << "an id appears twice";
}

TEST(LanguageTable, NamesMatchWithoutRegardToCase) {
    struct Case {
        const char* name;
        bool known;
        std::uint16_t id;
    };
    // "ansi standard" is known and has id 0, the same answer an unknown name gets; only
    // IsLanguageName tells them apart. Blanks are not trimmed, so a trailing one makes a name
    // unknown.
    const Case cases[] = {
        {"German (Standard)", true, 0x0407},
        {"german (standard)", true, 0x0407},
        {"UKRANIAN", true, 0x0422},
        {"Ukrainian", false, 0},
        {"ansi standard", true, 0},
        {"Spanish (Puerto Rico)", true, 0x500A},
        {"German", false, 0},
        {"", false, 0},
        {"German (Standard) ", false, 0},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(IsLanguageName(c.name), c.known) << c.name;
        EXPECT_EQ(LanguageIDFromName(c.name), c.id) << c.name;
    }
}

TEST(LanguageTable, PositionsAreFoundById) {
    EXPECT_EQ(LanguageIndexFromID(0), 0);
    EXPECT_EQ(LanguageIndexFromID(0x0407), kFirstGermanPosition);
    EXPECT_EQ(LanguageIndexFromID(0x1407), kLastGermanPosition);
    EXPECT_EQ(LanguageIndexFromID(0x042A), kLanguageCount - 1);
    // An id outside the table gives -1, since position 0 belongs to language 0.
    EXPECT_EQ(LanguageIndexFromID(0x0411), -1);
}

TEST(LanguageTable, OnlyGermanLanguagesOfferThePhoneBookOrder) {
    // The entry already there shows that the list is replaced, not added to.
    std::vector<std::string> names{"left over"};
    GetSortOrderNames(kFirstGermanPosition, names);
    EXPECT_EQ(names, (std::vector<std::string>{"Default Order", "German Phone Book Order"}));
    // Tries both neighbours of the German run, and -1, which LanguageIndexFromID answers for an
    // unknown id.
    for (int position : {0, kFirstGermanPosition - 1, kLastGermanPosition + 1, -1, 500}) {
        GetSortOrderNames(position, names);
        EXPECT_EQ(names, std::vector<std::string>{"Default Order"}) << position;
    }
}

TEST(LanguageTable, SortNamesMatchWithoutRegardToCase) {
    struct Case {
        std::uint16_t language;
        const char* name;
        bool known;
        std::uint16_t sort;
    };
    // Sort id 0 is both "Default Order" and the answer for an unknown name. 0x0411 is not in the
    // table and still knows the default order.
    const Case cases[] = {
        {0x0407, "German Phone Book Order", true, 1},
        {0x0807, "german phone book order", true, 1},
        {0x0407, "Default Order", true, 0},
        {0x0409, "German Phone Book Order", false, 0},
        {0x0409, "DEFAULT ORDER", true, 0},
        {0x0411, "Default Order", true, 0},
        {0x0411, "German Phone Book Order", false, 0},
        {0x0407, "Phone Book", false, 0},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(IsSortName(c.language, c.name), c.known) << c.language << " " << c.name;
        EXPECT_EQ(SortIDFromName(c.language, c.name), c.sort) << c.language << " " << c.name;
    }
}

TEST(LanguageTable, LanguageAndSortPairsMapToIcuLocales) {
    EXPECT_EQ(IcuLocaleFor(0x0407, 1), "de@collation=phonebook");
    // The phone book order drops the country: Austrian German maps to plain "de" with the
    // collation, and keeps "de_AT" only with sort 0.
    EXPECT_EQ(IcuLocaleFor(0x0C07, 1), "de@collation=phonebook");
    EXPECT_EQ(IcuLocaleFor(0x0C07, 0), "de_AT");
    EXPECT_EQ(IcuLocaleFor(0x0807, 0), "de_CH");
    // 0x040A and 0x0C0A share the locale es_ES and differ only in the traditional collation.
    EXPECT_EQ(IcuLocaleFor(0x040A, 0), "es_ES@collation=traditional");
    EXPECT_EQ(IcuLocaleFor(0x0C0A, 0), "es_ES");
    EXPECT_EQ(IcuLocaleFor(0x0416, 0), "pt_BR");
    EXPECT_EQ(IcuLocaleFor(0x081A, 0), "sr_Latn_RS");
    EXPECT_EQ(IcuLocaleFor(0x0C1A, 0), "sr_Cyrl_RS");
    // Language 0 has no ICU locale and yet counts as valid in the next test, so a missing locale
    // alone does not mean an invalid pair.
    EXPECT_FALSE(IcuLocaleFor(0, 0));
    EXPECT_FALSE(IcuLocaleFor(0x0409, 1)) << "phone-book order is German only";
    EXPECT_FALSE(IcuLocaleFor(0x0407, 2));
    EXPECT_FALSE(IcuLocaleFor(0x0411, 0));
}

TEST(LanguageTable, EveryTableLanguageIsUsableAndUnknownOnesAreNot) {
    for (const TLanguageEntry& entry : LanguageList()) {
        EXPECT_TRUE(IsValidLanguage(entry.Id, 0)) << entry.Name;
    }
    EXPECT_TRUE(IsValidLanguage(0x1407, 1));
    EXPECT_TRUE(IsValidLanguage(0, 7)) << "language 0 ignores the sort id";
    EXPECT_FALSE(IsValidLanguage(0x0409, 1));
    EXPECT_FALSE(IsValidLanguage(0x0411, 0));
    EXPECT_FALSE(IsValidLanguage(0xFFFF, 0));
}

}  // namespace
}  // namespace koralind::engine
