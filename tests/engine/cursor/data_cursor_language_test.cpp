/*
 * Checks that ranges and partial key searches on string indexes hold the right records under byte
 * order and under a language's sort order, ascending and descending. SetUp builds the same small
 * table of names for each combination and opens a disk-based cursor on it; the tests then set a
 * range or search a key and compare ids. Expected results are the same for the four combinations,
 * so a test must not depend on the order of the ids.
 */
#include <gtest/gtest.h>

#include <algorithm>

#include "engine/cursor/data_cursor.h"
#include "tests/engine/cursor/cursor_test_support.h"
#include "tests/engine/table/data_table_fixture.h"

namespace koralind::engine::cursor_testing {
namespace {

constexpr std::uint16_t kGerman = 0x0407;

struct LanguageCase {
    std::uint16_t language;
    bool descending;
};

// Fields: 1 Id, 2 Last, 3 First. Primary index (Last, First); secondary 1: Last alone,
// case-insensitive and non-unique.
class CursorLanguageTest : public ::testing::TestWithParam<LanguageCase> {
protected:
    void SetUp() override {
        TableLayout layout;
        layout.Fields = {IntegerField(1, "Id"), StringField(2, "Last", 12),
                         StringField(3, "First", 12)};
        layout.Primary = IndexLayout("", {2, 3}, true, GetParam().descending);
        layout.Secondaries = {IndexLayout("ByLast", {2}, false, GetParam().descending, true)};
        layout.LanguageID = GetParam().language;
        tables_.Create("PEOPLE", layout);
        // The first names of the four Lee rows are spread widely, from a plain capital to a tilde
        // and a leading non-ASCII byte, to reach the far ends of the sort order. Lea and Lef are
        // the closest neighbours, which a bound that is too wide would let in.
        const char* names[][2] = {{"Lee", "Ann"}, {"Lee", "\xC3\x9Cnal"}, {"Lee", "zo\xC3\xAB"},
                                  {"Lea", "Max"}, {"Lef", "Al"},          {"smith", "Jo"},
                                  {"Low", "Cy"},  {"Lee", "~~"}};
        std::int32_t id = 0;
        for (const auto& name : names)
            tables_.Add("PEOPLE", {++id, std::string(name[0]), std::string(name[1])});
        cursor_.SetTableName("PEOPLE");
        cursor_.Open();
    }

    std::vector<std::int32_t> Ids() {
        std::vector<std::int32_t> ids;
        cursor_.First();
        // Next is given no buffer, so the id is read from the cursor's own record image.
        while (cursor_.Next(nullptr) == 0)
            ids.push_back(IntegerOf(cursor_.Table()->DataFile(), cursor_.RecordImage().data(), 1));
        return ids;
    }

    // Order matters here: cursor_ is built from tables_.Directory(), so tables_ has to be declared
    // before it, and it is destroyed after the cursor.
    test::ShortStructuralLocks shortLocks_;
    CursorTables tables_{false};
    TDataCursor cursor_{tables_.Directory()};
};

TEST_P(CursorLanguageTest, APartialRangeHoldsEveryValueOfTheFollowingField) {
    const auto lee =
        MakeRecord(cursor_.Table()->DataFile(), {0, std::string("Lee"), std::string()});
    // The count of 1 limits both bounds to Last. The empty First in the bound record must not act
    // as a value, or the range would shut out rows such as Lee Ann.
    cursor_.SetRange(false, lee.data(), 1, lee.data(), 1);
    std::vector<std::int32_t> ids = Ids();
    EXPECT_EQ(cursor_.GetRecordCount(), 4);
    // Sorted because the index order of the four rows differs with language and direction.
    std::sort(ids.begin(), ids.end());
    EXPECT_EQ(ids, (std::vector<std::int32_t>{1, 2, 3, 8}));
}

TEST_P(CursorLanguageTest, APartialSearchOnACaseInsensitiveIndexIgnoresCase) {
    cursor_.SetIndexName("ByLast");
    const auto key = MakeRecord(cursor_.Table()->DataFile(), {0, std::string("SM"), std::string()});
    // A field count of 0 with a partial length of 2 compares just the first two characters of
    // Last.
    EXPECT_TRUE(cursor_.FindKey(false, key.data(), 0, false, 2, nullptr));
    EXPECT_EQ(TextOf(cursor_.Table()->DataFile(), cursor_.RecordImage().data(), 2), "smith");
}

TEST_P(CursorLanguageTest, ARangeOverANonUniqueIndexHoldsEveryEqualKey) {
    cursor_.SetIndexName("ByLast");
    const auto lee =
        MakeRecord(cursor_.Table()->DataFile(), {0, std::string("lee"), std::string()});
    // Both bounds are the same whole key, written in lower case, so the range has to take in the
    // complete run of four equal keys stored as Lee.
    cursor_.SetRange(false, lee.data(), 0, lee.data(), 0);
    EXPECT_EQ(cursor_.GetRecordCount(), 4);
    EXPECT_EQ(Ids().size(), 4u);
}

INSTANTIATE_TEST_SUITE_P(Languages, CursorLanguageTest,
                         ::testing::Values(LanguageCase{0, false}, LanguageCase{0, true},
                                           LanguageCase{kGerman, false},
                                           LanguageCase{kGerman, true}),
                         [](const auto& info) {
                             // Yields BytesAscending, GermanDescending and so on, which keeps the
                             // four suite instances distinct in the test output.
                             return std::string(info.param.language == 0 ? "Bytes" : "German") +
                                    (info.param.descending ? "Descending" : "Ascending");
                         });

}  // namespace
}  // namespace koralind::engine::cursor_testing
