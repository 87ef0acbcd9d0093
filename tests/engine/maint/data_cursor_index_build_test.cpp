// Building indexes over tables that hold records, removing them, and the "Sys Deleted" rebuild:
// every tree is checked page by page and against a physical scan of the records, and searched
// through the cursor.

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <map>
#include <numeric>
#include <optional>
#include <set>
#include <tuple>

#include "engine/format/index_header.h"
#include "engine/format/key_encoding.h"
#include "engine/index/index_file.h"
#include "tests/engine/cursor/editing_fixture.h"
#include "tests/engine/index/index_tree_checker.h"

namespace koralind::engine::editing_testing {
namespace {

using TFiles = std::map<std::string, std::vector<char>>;

// Fills every field of the definition but FieldDescending, so a key with mixed directions has to
// set that on the result, as the ByQty index of the first test does.
TIndexDefinition Definition(const std::string& name, std::vector<std::uint16_t> fields, bool unique,
                            bool descending = false, bool caseInsensitive = false) {
    TIndexDefinition definition;
    definition.Name = name;
    definition.FieldNumbers = std::move(fields);
    definition.Unique = unique;
    definition.Descending = descending;
    definition.CaseInsensitive = caseInsensitive;
    return definition;
}

// Tests start from this layout when they build every index themselves: any primary or secondary
// index the cursor later reports was added by the test and filled from records already in the
// table.
TableLayout UnindexedItems() {
    TableLayout layout = ItemsLayout(false);
    layout.Secondaries.clear();
    return layout;
}

// The table's faults but those of pages no live slot holds: a removed secondary descriptor takes
// its free-page chain out of the live slots, and a removed primary index leaves its chain in a
// slot whose cleared descriptor gives no page shape to read it by. Both are pages lost to the
// file, not damage.
std::vector<std::string> FaultsBesideLostPages(TDataCursor& cursor) {
    std::vector<std::string> faults = CheckTableConsistency(cursor);
    const TIndexFile& file = cursor.Table()->IndexFile();
    // Error 8961 is forgiven only while the table has no primary index and its slot still heads a
    // free-page chain. With a primary index in place, the same fault stays in the list and fails
    // the test.
    const bool orphanedChain = !cursor.HasPrimaryIndex() && file.FreeChainHead(kPrimaryIndex) != 0;
    std::erase_if(faults, [&](const std::string& fault) {
        return fault.find("belongs to nothing") != std::string::npos ||
               (orphanedChain && fault.find("error 8961") != std::string::npos);
    });
    return faults;
}

// The parameter picks the storage: false runs a test on disk files, true in memory. The helpers
// below serve both, and only Snapshot and the refusal test that uses it treat the two differently.
class IndexBuildTest : public EditingFixture, public ::testing::WithParamInterface<bool> {
protected:
    bool InMemory() const override { return GetParam(); }

    // Adding and deleting indexes is refused with errMustBeExclusive on a shared cursor, so the
    // tests here open their table this way. All settings are made before Open.
    std::unique_ptr<TDataCursor> OpenExclusive(const std::string& name, bool readOnly = false) {
        auto cursor = std::make_unique<TDataCursor>(tables_->Directory());
        cursor->SetTableName(name);
        cursor->SetInMemory(tables_->InMemory());
        cursor->SetExclusive(true);
        cursor->SetReadOnly(readOnly);
        cursor->Open();
        return cursor;
    }

    // Items with ids from 1, the names, quantities and codes given per record.
    void InsertItems(TDataCursor& cursor,
                     const std::vector<std::tuple<std::string, std::int32_t, std::int32_t>>& rows,
                     std::int32_t firstId = 1) {
        std::int32_t id = firstId;
        for (const auto& [name, qty, code] : rows) {
            // Ids are counted up from firstId in the order of the rows, so in a new table filled
            // by one call the physical number, the position in the list and the id agree.
            TBuffer record = Item(cursor, id++, name, qty, code);
            cursor.InsertRecord(record.data(), false);
        }
    }

    void InsertItem(TDataCursor& cursor, std::int32_t id, std::int32_t code,
                    const std::string& note) {
        TBuffer record = Item(cursor, id, "n" + std::to_string(id), id, code);
        // An empty note leaves the BLOB field as Item made it, so tests can mix records with and
        // without BLOB data.
        if (!note.empty()) PutBlob(cursor, record, note);
        cursor.InsertRecord(record.data(), false);
    }

    // The ids of the visible records in the order of the named index.
    static std::vector<std::int32_t> IdsInOrder(TDataCursor& cursor, std::string_view index) {
        // The named index stays selected after the call, and some tests go on reading through it.
        // An empty name selects the primary index; it is accepted without one too, but the ids
        // then follow no key, so such callers sort them.
        cursor.SetIndexName(index);
        cursor.First();
        TBuffer record(cursor.GetRecordSize());
        std::vector<std::int32_t> ids;
        while (cursor.Next(record.data()) == 0) ids.push_back(IntOf(cursor, record, kId).value());
        return ids;
    }

    // Only the code is set in the key record, so the index passed in has to begin with kCode. No
    // match gives nullopt. The index stays selected afterwards, as with IdsInOrder.
    std::optional<std::int32_t> FindByCode(TDataCursor& cursor, std::string_view index,
                                           std::int32_t code) {
        cursor.SetIndexName(index);
        TBuffer key = NewRecord(cursor);
        SetInt(cursor, key, kCode, code);
        TBuffer found(cursor.GetRecordSize());
        if (!cursor.FindKey(false, key.data(), 1, false, 0, found.data())) return std::nullopt;
        return IntOf(cursor, found, kId);
    }

    // Disk: the bytes of every file of the folder; memory: the table's image.
    TFiles Snapshot(TDataCursor* cursor) const {
        TFiles files;
        // The pointer chooses the source: an open cursor yields the table image under the single
        // name "image", null reads the folder. On disk the caller closes its cursor first, so that
        // the files are compared in their finished state.
        if (cursor != nullptr) {
            cursor->BeginSaveToStream();
            std::vector<char> image(static_cast<std::size_t>(cursor->GetTableStreamSize()));
            cursor->ReadTableStream(image.data(), 0, static_cast<std::int64_t>(image.size()));
            cursor->EndSaveToStream();
            files["image"] = std::move(image);
            return files;
        }
        for (const auto& entry : std::filesystem::directory_iterator(tables_->Folder())) {
            std::ifstream in(entry.path(), std::ios::binary);
            files[entry.path().filename().string()] =
                std::vector<char>(std::istreambuf_iterator<char>(in), {});
        }
        return files;
    }
};

TEST_P(IndexBuildTest, BuildsPrimaryAndSecondaryIndexesFromTheRecords) {
    tables_->Create("Items", UnindexedItems());
    auto cursor = OpenExclusive("Items");
    // Enough records for trees of several levels; ids run backwards against physical order.
    constexpr std::int32_t kCount = 900;
    // Record n gets physical number n + 1, id 900 - n and code 7n. For n = 4 that is physical 5,
    // id 896 and code 28. Ids fall while codes rise, so a tree that merely kept the physical order
    // would fail the id check.
    for (std::int32_t n = 0; n < kCount; ++n) {
        TBuffer record = Item(*cursor, kCount - n, (n % 2 ? "Box" : "box") + std::to_string(n % 37),
                              n % 11, n * 7);
        cursor->InsertRecord(record.data(), false);
    }
    // These are physical numbers, not ids, and include two neighbours and the last slot but one.
    // Deleting before any index exists means the builds themselves have to pass over the deleted
    // slots.
    for (std::int32_t number : {5, 100, 101, 899}) CursorTables::Delete(*cursor->Table(), number);

    // AddPrimaryIndex rewrites the definition it is given: the name is cleared, Unique is forced
    // on, and the field list ends at the first zero, so {kId, 0, kQty} becomes {kId}. The one
    // integer left makes a key of 5 bytes.
    TIndexDefinition primary = Definition("ignored", {kId, 0, kQty}, false);
    cursor->AddPrimaryIndex(primary);
    EXPECT_EQ(primary.Name, "");
    EXPECT_TRUE(primary.Unique);
    EXPECT_EQ(primary.FieldNumbers, std::vector<std::uint16_t>{kId});
    EXPECT_EQ(primary.KeyLength, 5);
    // The blanks around the name are trimmed. The key is made of the text's stored size plus one
    // byte, 5 bytes for the integer, and 4 bytes of record id, which are there because the index
    // is not unique.
    TIndexDefinition byName = Definition(" ByName ", {kName, kCode}, false, false, true);
    cursor->AddIndex(byName);
    EXPECT_EQ(byName.KeyLength, cursor->GetFieldDesc(kName).StoredSize + 1 + 5 + 4);
    TIndexDefinition byCode = Definition("ByCode", {kCode}, true, true);
    cursor->AddIndex(byCode);
    TIndexDefinition byQty = Definition("ByQty", {kQty, kId}, true);
    // One flag per key field: quantity ascending, id descending within equal quantities.
    byQty.FieldDescending = {false, true};
    cursor->AddIndex(byQty);

    ASSERT_TRUE(cursor->HasPrimaryIndex());
    ASSERT_EQ(cursor->GetIndexCount(), 3);
    EXPECT_EQ(cursor->GetIndexDesc(1).Name, "ByName");
    EXPECT_FALSE(cursor->GetIndexDesc(1).Unique);
    ExpectConsistent(*cursor);

    // Physical number p holds id kCount + 1 - p.
    std::vector<std::int32_t> ids;
    for (std::int32_t p = 1; p <= kCount; ++p)
        if (p != 5 && p != 100 && p != 101 && p != 899) ids.push_back(kCount + 1 - p);
    std::vector<std::int32_t> expected = ids;
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(IdsInOrder(*cursor, ""), expected);
    // Codes rise with the physical number, so descending codes mean ascending ids.
    EXPECT_EQ(IdsInOrder(*cursor, "bycode"), expected);
    // Recovers n as kCount - id and from it the quantity. Ids 900 and 889 come from n = 0 and n =
    // 11, so both have quantity 0.
    const auto qtyOf = [](std::int32_t id) { return (kCount - id) % 11; };
    // Negating the id reverses its order inside one quantity, which mirrors the index's second,
    // descending field: id 900 has to come before id 889.
    std::sort(expected.begin(), expected.end(), [&](std::int32_t a, std::int32_t b) {
        return std::make_pair(qtyOf(a), -a) < std::make_pair(qtyOf(b), -b);
    });
    EXPECT_EQ(IdsInOrder(*cursor, "ByQty"), expected);
    EXPECT_EQ(IdsInOrder(*cursor, "ByName").size(), ids.size());

    // Code 2100 belongs to n = 300 and so to id 600. Of the two misses that follow, 28 was the
    // code of a deleted record, and 8 was never stored because every code is a multiple of 7.
    EXPECT_EQ(FindByCode(*cursor, "ByCode", 7 * 300), kCount - 300);
    EXPECT_EQ(FindByCode(*cursor, "ByCode", 7 * 4), std::nullopt);  // physical 5, deleted
    EXPECT_EQ(FindByCode(*cursor, "ByCode", 8), std::nullopt);
    EXPECT_EQ(cursor->GetRecordCount(), static_cast<std::int32_t>(ids.size()));

    // The trees reached the files.
    cursor->Close();
    cursor = OpenExclusive("Items");
    EXPECT_EQ(cursor->GetIndexCount(), 3);
    ExpectConsistent(*cursor);
}

TEST_P(IndexBuildTest, NonUniqueIndexKeepsEqualKeysApartByRecordId) {
    tables_->Create("Items", UnindexedItems());
    auto cursor = OpenExclusive("Items");
    InsertItems(*cursor, {{"same", 1, 10}, {"same", 2, 10}, {"other", 3, 10}});
    TIndexDefinition byCode = Definition("ByCode", {kCode}, false);
    cursor->AddIndex(byCode);
    // The two records with code 10 come out in the order they were inserted, because the record id
    // at the end of the key breaks the tie.
    EXPECT_EQ(IdsInOrder(*cursor, "ByCode"), (std::vector<std::int32_t>{1, 2, 3}));
    // Equal codes: the keys differ only in their last four bytes, the records' logical ids.
    test::TIndexTreeContents contents;
    EXPECT_TRUE(test::CheckIndexTree(cursor->Table()->IndexFile(), 1, &contents).empty());
    ASSERT_EQ(contents.Keys.size(), 3u);
    // Reads through ByCode, which IdsInOrder left selected. The tree's keys and the cursor's
    // records then advance together, so each key is compared with the record it should point to.
    cursor->First();
    TBuffer record(cursor->GetRecordSize());
    for (const std::vector<std::uint8_t>& key : contents.Keys) {
        ASSERT_EQ(cursor->Next(record.data()), 0);
        // Five bytes for the integer field and four for the record id.
        ASSERT_EQ(key.size(), 5u + 4u);
        std::vector<std::uint8_t> id(4);
        IntegerToKey(TDataCursor::GetRecordID(record.data()), id);
        EXPECT_EQ(std::vector<std::uint8_t>(key.end() - 4, key.end()), id);
        // All three codes are 10, so the field part of each key has to equal that of the first
        // key.
        EXPECT_EQ(std::vector<std::uint8_t>(key.begin(), key.begin() + 5),
                  std::vector<std::uint8_t>(contents.Keys.front().begin(),
                                            contents.Keys.front().begin() + 5));
    }
    ExpectConsistent(*cursor);
}

// Many records sharing few codes and names, NULLs among both, physical order unlike the ids':
// the built trees hold every record once, in their index's order.
TEST_P(IndexBuildTest, NullsAndDuplicatesLandInTheIndexOrderAscendingAndDescending) {
    tables_->Create("Items", UnindexedItems());
    auto cursor = OpenExclusive("Items");
    constexpr std::int32_t kCount = 1200;
    std::map<std::int32_t, std::optional<std::int32_t>> codeOf;
    for (std::int32_t n = 0; n < kCount; ++n) {
        // 7919 and 1200 share no factor, so n = 0 to 1199 gives each id from 1 to 1200 exactly
        // once, in scattered order: 1, 720, 239 and so on. The largest product is about 9.5
        // million and fits 32 bits.
        const std::int32_t id = (n * 7919) % kCount + 1;
        // Every ninth record has a NULL code, the rest one of the five values from -2 to 2. Each
        // value is therefore shared by well over a hundred records, and negative numbers have to
        // sort correctly beside NULL and positive ones.
        const std::optional<std::int32_t> code =
            n % 9 == 0 ? std::nullopt : std::optional<std::int32_t>(n % 5 - 2);
        TBuffer record = NewRecord(*cursor);
        SetInt(*cursor, record, kId, id);
        SetText(*cursor, record, kName, n % 4 == 0 ? "" : "name" + std::to_string(n % 3));
        SetInt(*cursor, record, kCode, code);
        cursor->InsertRecord(record.data(), false);
        codeOf[id] = code;
    }
    TIndexDefinition byCodeDown = Definition("ByCodeDown", {kCode}, false, true);
    cursor->AddIndex(byCodeDown);
    TIndexDefinition byNameCode = Definition("ByNameCode", {kName, kCode}, false);
    cursor->AddIndex(byNameCode);
    ExpectConsistent(*cursor);

    const std::vector<std::int32_t> ids = IdsInOrder(*cursor, "ByCodeDown");
    ASSERT_EQ(ids.size(), static_cast<std::size_t>(kCount));
    // The size check shows that no record is missing; the set shows that none appears twice.
    EXPECT_EQ(std::set<std::int32_t>(ids.begin(), ids.end()).size(), ids.size());
    // Descending: the highest codes first, NULL (below every value) last.
    std::vector<std::optional<std::int32_t>> codes;
    for (std::int32_t id : ids) codes.push_back(codeOf[id]);
    // std::greater on optionals ranks an empty one below any value, the same rule the index has
    // for NULL. Neighbours may be equal, so the shared codes do not upset the check.
    EXPECT_TRUE(std::is_sorted(codes.begin(), codes.end(), std::greater<>()));
    EXPECT_FALSE(codes.back().has_value());
    EXPECT_EQ(IdsInOrder(*cursor, "ByNameCode").size(), static_cast<std::size_t>(kCount));
}

// A duplicate met during a build without a data-lost callback has to raise errDuplicateKey and
// leave the stored bytes exactly as they were, not merely the visible records.
TEST_P(IndexBuildTest, UniqueIndexOverDuplicatesIsRefusedWithNothingChanged) {
    TableLayout layout = ItemsLayout(false);
    layout.Secondaries.pop_back();
    tables_->Create("Items", layout);
    {
        auto cursor = OpenExclusive("Items");
        InsertItems(*cursor, {{"a", 1, 10}, {"b", 2, 20}, {"c", 3, 10}});
        // The table has no primary index, so a second record with id 2 is accepted. The table now
        // holds code 10 twice and id 2 twice, one duplicate for each of the two builds below.
        TBuffer twin = Item(*cursor, 2, "d", 4, 30);
        cursor->InsertRecord(twin.data(), false);
        if (!InMemory()) cursor->Close();
    }
    std::unique_ptr<TDataCursor> cursor;
    // The two kinds of storage need opposite orders. The memory image can only be read through an
    // open cursor, while the disk files are read with none open, so there the cursor is opened
    // after the snapshot.
    if (InMemory()) cursor = OpenExclusive("Items");
    const TFiles before = Snapshot(cursor.get());
    if (!InMemory()) cursor = OpenExclusive("Items");

    // Returns the error code and text of an engine error, or code 0 with no text when the action
    // succeeds. Exceptions of other types pass through and fail the test.
    const auto refusal = [](const std::function<void()>& action) -> std::pair<int, std::string> {
        try {
            action();
        } catch (const EOSTRELEngineError& error) {
            return {error.ErrorCode(), error.what()};
        }
        return {0, {}};
    };
    TIndexDefinition unique = Definition("Unique", {kCode}, true);
    const auto [code, message] = refusal([&] { cursor->AddIndex(unique); });
    EXPECT_EQ(code, errDuplicateKey);
    EXPECT_NE(message.find("Unique"), std::string::npos) << message;
    TIndexDefinition primary = Definition("", {kId}, true);
    const auto [primaryCode, primaryMessage] = refusal([&] { cursor->AddPrimaryIndex(primary); });
    EXPECT_EQ(primaryCode, errDuplicateKey);
    // The primary index has no name of its own, so the message calls it "Primary".
    EXPECT_NE(primaryMessage.find("Primary"), std::string::npos) << primaryMessage;

    EXPECT_EQ(cursor->GetIndexCount(), 1);
    EXPECT_FALSE(cursor->HasPrimaryIndex());
    EXPECT_EQ(cursor->GetRecordCount(), 4);
    // On disk, closing comes first so that the files are complete, and the reset makes
    // cursor.get() null, which sends Snapshot to the folder. In memory the cursor stays open and
    // its image is taken again.
    if (!InMemory()) {
        cursor->Close();
        cursor.reset();
    }
    EXPECT_TRUE(Snapshot(cursor.get()) == before);
}

// In physical order the codes are 10, 20, 10, 10, 20. The first record of each code stays, and
// records 3, 4 and 5 are reported and dropped from the table itself, not just left out of the new
// index.
TEST_P(IndexBuildTest, DataLostCallbackLetsTheLaterDuplicatesGo) {
    TableLayout layout = ItemsLayout();
    layout.Secondaries.pop_back();
    tables_->Create("Items", layout);
    auto cursor = OpenExclusive("Items");
    InsertItem(*cursor, 1, 10, "first note");
    InsertItem(*cursor, 2, 20, "");
    InsertItem(*cursor, 3, 10, std::string(3000, 'x'));
    InsertItem(*cursor, 4, 10, "");
    InsertItem(*cursor, 5, 20, "fifth");
    TBlobFile& blobs = cursor->Table()->BlobFile();
    // Starting with no free BLOB blocks is what gives the later check its meaning: a chain that is
    // no longer empty must come from the notes of the dropped records 3 and 5.
    ASSERT_EQ(blobs.FreeChainHead(), 0);

    std::vector<std::pair<TDataLossCause, std::string>> reported;
    // The two flags are left as they arrive, which shows their defaults: the build goes on, and it
    // keeps asking for each further duplicate.
    cursor->SetDataLostEvent([&](TDataLossCause cause, const std::string& context, bool&, bool&) {
        reported.emplace_back(cause, context);
    });
    TIndexDefinition unique = Definition("Unique", {kCode}, true);
    cursor->AddIndex(unique);

    EXPECT_EQ(reported.size(), 3u);
    for (const auto& [cause, context] : reported) {
        EXPECT_EQ(cause, dlKeyViolation);
        EXPECT_EQ(context, "Unique");
    }
    // Both the older primary index and the new one must have lost the dropped records.
    EXPECT_EQ(IdsInOrder(*cursor, ""), (std::vector<std::int32_t>{1, 2}));
    EXPECT_EQ(IdsInOrder(*cursor, "Unique"), (std::vector<std::int32_t>{1, 2}));
    EXPECT_EQ(BlobOf(*cursor, *Find(*cursor, 1)), "first note");
    EXPECT_NE(blobs.FreeChainHead(), 0);
    ExpectConsistent(*cursor);
}

TEST_P(IndexBuildTest, DataLostCallbackDecidesOnEveryDuplicate) {
    // With codes 10, 20, 10, 10, 20, records 3, 4 and 5 are duplicates, so up to three calls are
    // possible. Declining any one of them undoes the whole build, including removals agreed to
    // earlier: in the second case record 3 is let go and still has to be there at the end.
    struct Case {
        const char* name;
        int declineAt;     // the call that declines, 0 for none
        int stopAskingAt;  // the call that stops the questions, 0 for none
        std::size_t calls;
        std::vector<std::int32_t> ids;
    };
    const Case cases[] = {
        {"stops asking after the first", 0, 1, 1, {1, 2}},
        {"declines the second", 2, 0, 2, {1, 2, 3, 4, 5}},
        {"declines the first", 1, 0, 1, {1, 2, 3, 4, 5}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case creates a table of the same name and therefore begins with the fixture set up
        // anew.
        SetUp();
        tables_->Create("Items", UnindexedItems());
        auto cursor = OpenExclusive("Items");
        InsertItems(*cursor,
                    {{"a", 1, 10}, {"b", 2, 20}, {"c", 3, 10}, {"d", 4, 10}, {"e", 5, 20}});
        std::size_t calls = 0;
        cursor->SetDataLostEvent([&](TDataLossCause, const std::string&, bool& goOn, bool& stop) {
            ++calls;
            // Calls are counted from 1, so a declineAt or stopAskingAt of 0 matches no call.
            // Stopping the questions while goOn is true drops the remaining duplicates unasked,
            // which is why the first case sees one call and yet loses three records.
            goOn = static_cast<int>(calls) != c.declineAt;
            stop = static_cast<int>(calls) == c.stopAskingAt;
        });
        TIndexDefinition primary = Definition("", {kCode}, true);
        if (c.declineAt == 0) {
            cursor->AddPrimaryIndex(primary);
        } else {
            EXPECT_EQ(CodeOf([&] { cursor->AddPrimaryIndex(primary); }), errDuplicateKey);
        }
        EXPECT_EQ(calls, c.calls);
        std::vector<std::int32_t> ids = IdsInOrder(*cursor, "");
        // After a declined build there is no primary index to give an order, so the ids are sorted
        // before they are compared.
        std::sort(ids.begin(), ids.end());
        EXPECT_EQ(ids, c.ids);
        EXPECT_EQ(cursor->HasPrimaryIndex(), c.declineAt == 0);
        ExpectConsistent(*cursor);
    }
}

TEST_P(IndexBuildTest, IndexProgressCountsEveryPhysicalRecord) {
    tables_->Create("Items", UnindexedItems());
    auto cursor = OpenExclusive("Items");
    std::vector<std::pair<std::int32_t, std::int32_t>> progress;
    cursor->SetIndexProgressEvent([&](std::int32_t current, std::int32_t percent) {
        progress.emplace_back(current, percent);
    });
    TIndexDefinition empty = Definition("OnEmpty", {kCode}, true);
    cursor->AddIndex(empty);
    // With no records to read, the callback is not called at all, not even with 100 percent.
    EXPECT_TRUE(progress.empty());

    InsertItems(*cursor, {{"a", 1, 10}, {"b", 2, 20}, {"c", 3, 30}});
    // The deleted record still counts as a step. Three physical slots give 100/3, 200/3 and 300/3,
    // cut to whole percents: 33, 66 and 100.
    CursorTables::Delete(*cursor->Table(), 2);
    TIndexDefinition byQty = Definition("ByQty", {kQty}, false);
    cursor->AddIndex(byQty);
    EXPECT_EQ(progress,
              (std::vector<std::pair<std::int32_t, std::int32_t>>{{1, 33}, {2, 66}, {3, 100}}));
}

TEST_P(IndexBuildTest, FailedFillLeavesNoHalfBuiltIndex) {
    tables_->Create("Items", UnindexedItems());
    auto cursor = OpenExclusive("Items");
    for (std::int32_t id = 1; id <= 400; ++id) InsertItems(*cursor, {{"x", id, id}}, id);
    TIndexDefinition kept = Definition("Kept", {kQty}, true);
    cursor->AddIndex(kept);

    // The progress callback is the one place a caller can break into a fill.
    cursor->SetIndexProgressEvent([](std::int32_t current, std::int32_t) {
        // Breaks off at record 300 of 400, well inside the fill. The callback stays set for both
        // builds below, so the secondary and the primary index each fail at the same point.
        if (current == 300) RaiseEngineError(errGeneralLockFailure);
    });
    TIndexDefinition failing = Definition("Failing", {kName, kCode}, false);
    EXPECT_EQ(CodeOf([&] { cursor->AddIndex(failing); }), errGeneralLockFailure);
    EXPECT_EQ(cursor->GetIndexCount(), 1);
    // The failed index must not be selectable by name either, since a descriptor left behind would
    // offer an incomplete tree.
    EXPECT_EQ(CodeOf([&] { cursor->SetIndexName("Failing"); }), errInvalidIndexName);
    TIndexDefinition primary = Definition("", {kId}, true);
    EXPECT_EQ(CodeOf([&] { cursor->AddPrimaryIndex(primary); }), errGeneralLockFailure);
    EXPECT_FALSE(cursor->HasPrimaryIndex());
    EXPECT_EQ(cursor->GetRecordCount(), 400);
    // The pages of the abandoned trees may remain in the file as lost pages, so the plain
    // consistency check would be too strict here.
    std::vector<std::string> faults = FaultsBesideLostPages(*cursor);
    // The streamed text is evaluated only when the expectation fails, so front() is never called
    // on an empty list.
    EXPECT_TRUE(faults.empty()) << faults.front();

    cursor->SetIndexProgressEvent(nullptr);
    // The same definitions are used again with the callback removed. Success shows that the failed
    // attempts left neither the name nor the primary slot occupied.
    cursor->AddIndex(failing);
    cursor->AddPrimaryIndex(primary);
    EXPECT_EQ(IdsInOrder(*cursor, "").size(), 400u);
    faults = FaultsBesideLostPages(*cursor);
    EXPECT_TRUE(faults.empty()) << faults.front();
}

TEST_P(IndexBuildTest, DeleteIndexFreesTheTreeAndShiftsLaterSlots) {
    TableLayout layout = ItemsLayout();
    layout.Secondaries = {IndexLayout{"A", {kName}, false}, IndexLayout{"B", {kQty}, false},
                          IndexLayout{"C", {kCode}}};
    tables_->Create("Items", layout);
    auto cursor = OpenExclusive("Items");
    for (std::int32_t id = 1; id <= 600; ++id) {
        // Code 1000 - id falls as the id rises, so index C lists the ids from 600 (code 400) down
        // to 1 (code 999).
        TBuffer record = Item(*cursor, id, "n" + std::to_string(id % 50), id % 7, 1000 - id);
        cursor->InsertRecord(record.data(), false);
    }
    TIndexFile& file = cursor->Table()->IndexFile();

    // Kept descriptor: no tree, its pages on its own free-page chain.
    cursor->DeleteIndex("b", false);
    EXPECT_EQ(cursor->GetIndexCount(), 3);
    EXPECT_EQ(cursor->GetIndexDesc(2).Name, "B");
    EXPECT_EQ(cursor->GetIndexDesc(2).RootPage, 0);
    EXPECT_NE(cursor->GetIndexDesc(2).FreeChainHead, 0);
    EXPECT_EQ(cursor->GetIndexNumber(), kPrimaryIndex);
    std::vector<std::string> faults = test::CheckIndexFile(file);
    EXPECT_TRUE(faults.empty()) << faults.front();
    // The emptied index can still be selected and yields no records. It also stays selected, so
    // the DeleteIndex call that follows removes the index the cursor was last set to.
    EXPECT_TRUE(IdsInOrder(*cursor, "B").empty());

    // Removed descriptor: C moves into slot 2 with its tree.
    cursor->DeleteIndex("B", true);
    ASSERT_EQ(cursor->GetIndexCount(), 2);
    EXPECT_EQ(cursor->GetIndexDesc(1).Name, "A");
    EXPECT_EQ(cursor->GetIndexDesc(2).Name, "C");
    std::vector<std::int32_t> descending(600);
    // Filling through reverse iterators puts 1 in the last place and 600 in the first.
    std::iota(descending.rbegin(), descending.rend(), 1);
    EXPECT_EQ(IdsInOrder(*cursor, "C"), descending);
    faults = FaultsBesideLostPages(*cursor);
    EXPECT_TRUE(faults.empty()) << faults.front();

    // The empty name stands for the primary index. Removing it leaves the cursor in physical order
    // and the records untouched.
    cursor->DeleteIndex("", true);
    EXPECT_FALSE(cursor->HasPrimaryIndex());
    EXPECT_TRUE(cursor->PhysicalOrder());
    EXPECT_EQ(cursor->GetRecordCount(), 600);

    cursor->Close();
    // After reopening, everything is read back from storage, so the moved slot of C and the
    // missing primary index must have been saved and not just changed in the open cursor.
    cursor = OpenExclusive("Items");
    EXPECT_EQ(cursor->GetIndexCount(), 2);
    faults = FaultsBesideLostPages(*cursor);
    EXPECT_TRUE(faults.empty()) << faults.front();
    EXPECT_EQ(IdsInOrder(*cursor, "C"), descending);

    cursor->DeleteAllIndexes();
    EXPECT_EQ(cursor->GetIndexCount(), 0);
    EXPECT_FALSE(cursor->HasPrimaryIndex());
    EXPECT_EQ(cursor->GetRecordCount(), 600);
    faults = FaultsBesideLostPages(*cursor);
    EXPECT_TRUE(faults.empty()) << faults.front();
}

TEST_P(IndexBuildTest, RefusalsChangeNothing) {
    TableLayout layout = ItemsLayout();
    layout.Fields.push_back(StringField(6, "Wide1", 250));
    layout.Fields.push_back(StringField(7, "Wide2", 250));
    layout.Fields.push_back(StringField(8, "Short", 5));
    tables_->Create("Items", layout);
    {
        auto shared = Open("Items");
        TIndexDefinition any = Definition("Any", {kQty}, false);
        EXPECT_EQ(CodeOf([&] { shared->AddIndex(any); }), errMustBeExclusive);
        EXPECT_EQ(CodeOf([&] { shared->AddPrimaryIndex(any); }), errMustBeExclusive);
        EXPECT_EQ(CodeOf([&] { shared->DeleteIndex("ByName", true); }), errMustBeExclusive);
        EXPECT_EQ(CodeOf([&] { shared->DeleteAllIndexes(); }), errMustBeExclusive);
    }
    {
        // Opened exclusively so that the exclusive check passes and errAccessDenied can come only
        // from the read-only setting.
        auto readOnly = OpenExclusive("Items", true);
        TIndexDefinition any = Definition("Any", {kQty}, false);
        EXPECT_EQ(CodeOf([&] { readOnly->AddIndex(any); }), errAccessDenied);
        EXPECT_EQ(CodeOf([&] { readOnly->DeleteIndex("ByName", true); }), errAccessDenied);
        EXPECT_EQ(CodeOf([&] { readOnly->DeleteAllIndexes(); }), errAccessDenied);
    }
    auto cursor = OpenExclusive("Items");
    InsertItems(*cursor, {{"a", 1, 10}, {"b", 2, 20}});

    struct Case {
        const char* name;
        bool primary;
        TIndexDefinition definition;
        int code;
    };
    // Strings of 250, 250 and 5 bytes and two integers: 252 + 252 + 7 + 5 + 5 = 521 bytes.
    const std::vector<std::uint16_t> wide = {6, 7, 8, kQty, kCode};
    // Some rows also fix the order of the checks. The table already has a primary index, yet the
    // oversized primary key must report its size first. A field list starting with zero counts as
    // empty, and 17 integers would stay far below the size limit, so there the number of fields is
    // what is refused.
    const Case cases[] = {
        {"secondary without name", false, Definition("", {kQty}, false),
         errSecondaryIndexNameMissing},
        {"secondary of blanks", false, Definition("  ", {kQty}, false),
         errSecondaryIndexNameMissing},
        {"name starting with a digit", false, Definition("1st", {kQty}, false),
         errInvalidIndexName},
        {"name in use in other case", false, Definition("byname", {kQty}, false), errIndexExists},
        {"no key field", false, Definition("Empty", {0, kQty}, false), errInvalidKeySize},
        {"unknown field", false, Definition("Unknown", {99}, false), errInvalidIndexField},
        {"BLOB field", false, Definition("Notes", {kNote}, false), errInvalidIndexFieldType},
        {"17 fields", false, Definition("Many", std::vector<std::uint16_t>(17, kQty), false),
         errIndexLimits},
        {"non-unique key with its record id above 524", false, Definition("Wide", wide, false),
         errInvalidKeySize},
        {"primary key above 524", true, Definition("", {6, 7, 8, kQty, kCode, kId}, true),
         errInvalidKeySize},
        {"second primary", true, Definition("", {kQty}, true), errPrimaryIndexExists},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Works on a copy because the cursor may rewrite the definition it is given, while the
        // cases are const.
        TIndexDefinition definition = c.definition;
        EXPECT_EQ(CodeOf([&] {
                      c.primary ? cursor->AddPrimaryIndex(definition)
                                : cursor->AddIndex(definition);
                  }),
                  c.code);
        // The layout's two secondary indexes must be all there is after each refusal.
        EXPECT_EQ(cursor->GetIndexCount(), 2);
    }
    EXPECT_EQ(CodeOf([&] { cursor->DeleteIndex("Nope", true); }), errInvalidIndexName);
    ExpectConsistent(*cursor);

    // The same 521 bytes fit a unique key, which carries no record id.
    TIndexDefinition wideUnique = Definition("Wide", wide, true);
    cursor->AddIndex(wideUnique);
    EXPECT_EQ(wideUnique.KeyLength, 521);
    ExpectConsistent(*cursor);
}

TEST_P(IndexBuildTest, ThirtyFirstSecondaryIndexIsRefused) {
    tables_->Create("Items", ItemsLayout(false));
    auto cursor = OpenExclusive("Items");
    InsertItems(*cursor, {{"a", 1, 10}});
    // The layout brings two secondary indexes, so the 28 added here, I3 to I30, fill the table up
    // to its limit of 30. They may share one field, as only the names have to differ.
    for (int n = 3; n <= 30; ++n) {
        TIndexDefinition definition = Definition("I" + std::to_string(n), {kQty}, false);
        cursor->AddIndex(definition);
    }
    ASSERT_EQ(cursor->GetIndexCount(), 30);
    TIndexDefinition extra = Definition("Extra", {kQty}, false);
    EXPECT_EQ(CodeOf([&] { cursor->AddIndex(extra); }), errIndexLimits);
    EXPECT_EQ(cursor->GetIndexCount(), 30);
    ExpectConsistent(*cursor);
}

// Runs each parameterised test twice, with "Disk" or "Memory" at the end of its name.
INSTANTIATE_TEST_SUITE_P(Storage, IndexBuildTest, ::testing::Values(false, true),
                         [](const auto& info) { return info.param ? "Memory" : "Disk"; });

// Takes no storage parameter, because the test removes an index file from the table's folder and
// so needs a table on disk.
class SysDeletedRebuildTest : public EditingFixture {};

TEST_F(SysDeletedRebuildTest, RebuiltFromTheRecordsWhenTheIndexFileWasLost) {
    tables_->Create("Items", ItemsLayout());
    for (std::int32_t id = 1; id <= 500; ++id)
        tables_->Add("Items", {id, "n" + std::to_string(id), id, {}, id * 2});
    // The deleted slots are the first, the last and two neighbours in the middle, so the rebuild
    // meets deleted records at both ends of the scan and side by side.
    for (std::int32_t number : {1, 250, 251, 500}) tables_->Delete("Items", number);
    // The index file goes after the records are written and before the cursor opens, so opening
    // has to recreate it from the records alone.
    std::filesystem::remove(std::filesystem::path(tables_->Folder()) / "Items.IDX");

    auto cursor = std::make_unique<TDataCursor>(tables_->Directory());
    cursor->SetTableName("Items");
    cursor->SetExclusive(true);
    cursor->Open();
    // Only the "Sys Deleted" tree can be rebuilt on opening. The descriptors of the other indexes
    // were lost with the file, so the table comes up without them.
    EXPECT_FALSE(cursor->HasPrimaryIndex());
    EXPECT_EQ(cursor->GetIndexCount(), 0);
    EXPECT_EQ(cursor->GetPhysicalRecordCount(), 496);
    EXPECT_EQ(cursor->GetRecordCount(), 496);
    test::TIndexTreeContents contents;
    EXPECT_TRUE(
        test::CheckIndexTree(cursor->Table()->IndexFile(), kSysDeletedIndex, &contents).empty());
    // The tree holds a key for every physical slot, deleted ones included: 500 keys against the
    // 496 records counted above.
    EXPECT_EQ(contents.Keys.size(), 500u);
    ExpectConsistent(*cursor);

    // The indexes come back from the records.
    TIndexDefinition primary = Definition("", {kId}, true);
    cursor->AddPrimaryIndex(primary);
    TIndexDefinition byCode = Definition("ByCode", {kCode}, true);
    cursor->AddIndex(byCode);
    ExpectConsistent(*cursor);
    cursor->SetIndexName("ByCode");
    TBuffer key = NewRecord(*cursor);
    // Codes were stored as id * 2, so code 600 has to lead to id 300.
    SetInt(*cursor, key, kCode, 600);
    TBuffer found(cursor->GetRecordSize());
    ASSERT_TRUE(cursor->FindKey(false, key.data(), 1, false, 0, found.data()));
    EXPECT_EQ(IntOf(*cursor, found, kId), 300);
}

}  // namespace
}  // namespace koralind::engine::editing_testing
