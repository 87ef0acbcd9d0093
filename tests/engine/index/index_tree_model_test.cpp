// Thousands of random inserts and deletes against a std::multiset, for every compression, for
// byte order and a German collation, ascending and descending; the whole file is checked after
// every batch and again after closing and opening it, plain and scrambled.

#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "engine/format/key_encoding.h"
#include "engine/index/index_tree.h"
#include "engine/lang/language_support.h"
#include "tests/engine/index/index_file_fixture.h"
#include "tests/engine/index/index_tree_checker.h"

namespace koralind::engine {
namespace {

using test::CheckIndexTree;
using test::FakeIndexTable;
using test::MemoryIndexFile;
using Bytes = std::vector<std::uint8_t>;

// MakeTitles cuts its titles at 200 bytes, so a title leaves at least 50 zero bytes in this field
// and MakeKey's memcpy stays inside it.
constexpr std::uint8_t kTitleStoredSize = 250;
// Title (null flag + 250 bytes), year (null flag + 4 bytes), logical record id.
constexpr int kModelKeyLength = 1 + kTitleStoredSize + 1 + 4 + 4;

struct ModelConfig {
    TIndexCompression compression;
    bool german;
    bool descending;

    // Scrambling is tied to the direction instead of being a fourth setting, which covers it
    // without doubling the number of configurations.
    bool scrambled() const { return descending; }
};

// The strings are picked by the enum's numeric value, so they must stay in the enum's order, one
// for each compression that AllConfigs produces. GoogleTest wants unique parameter names made of
// letters, digits and underscores, hence no separators such as a dash or a space.
std::string Name(const testing::TestParamInfo<ModelConfig>& info) {
    static const char* const compressions[] = {"None", "DuplicateByte", "TrailingByte", "Full"};
    return std::string(compressions[info.param.compression]) +
           (info.param.german ? "German" : "Bytes") +
           (info.param.descending ? "DescendingScrambled" : "Ascending");
}

// Each change goes to three places that must stay in step: the tree in index_, the sorted model_
// that says what the tree should hold, and live_, the same keys unsorted so that a random one can
// be picked by position. ExpectTreeMatchesModel then compares the tree with the model.
class IndexTreeModel : public testing::TestWithParam<ModelConfig> {
protected:
    void SetUp() override {
        table_.fields = {test::MakeField(1, fldString, kTitleStoredSize),
                         test::MakeField(2, fldInteger, 4)};
        if (GetParam().german) {
            table_.languageId = MakeLangID(0x07, 0x01);
            table_.sortId = kGermanPhoneBookSortId;
        }
        table_.scrambled = GetParam().scrambled();
        index_ = std::make_unique<MemoryIndexFile>(table_);
        TIndexDefinition definition;
        definition.Name = "ByTitle";
        definition.KeyLength = kModelKeyLength;
        definition.Descending = GetParam().descending;
        definition.Compression = GetParam().compression;
        definition.FieldNumbers = {1, 2};
        index_->file.AddSecondaryIndex(definition);
        // The comparator of model_ holds a pointer to order_, so this assignment decides how the
        // model sorts. It has to happen while model_ is still empty; changing the order under
        // stored keys would break the set.
        order_ = index_->file.KeyOrder(kIndex);
        titles_ = MakeTitles();
    }

    // Titles from a few syllables, so that neighbours share prefixes; with the German ones some
    // differ only in accents or spell the same sound two ways.
    std::vector<std::string> MakeTitles() {
        // The German syllables are UTF-8: an umlaut, the sharp s and the accented e take two bytes
        // each, so keys that are close in the collation can be far apart in byte order and differ
        // in length.
        const std::vector<std::string> syllables =
            GetParam().german
                ? std::vector<std::string>{"a",  "ae",       "\xC3\xA4", "o",        "\xC3\xB6",
                                           "ss", "\xC3\x9F", "e",        "\xC3\xA9", "Ber"}
                : std::vector<std::string>{"a", "b", "ab", "z", "Film ", "The "};
        std::vector<std::string> titles;
        std::uniform_int_distribution<int> pieces(0, 60);
        std::uniform_int_distribution<std::size_t> pick(0, syllables.size() - 1);
        for (int i = 0; i < 1000; ++i) {
            std::string title;
            for (int n = pieces(random_); n > 0; --n) title += syllables[pick(random_)];
            // Sixty pieces of "Film " would make 300 bytes, so the cut is needed for the plain
            // syllables. The longest German one has 3 bytes, at most 180 in all, so the cut never
            // splits a two-byte character.
            titles.push_back(title.substr(0, 200));
        }
        return titles;
    }

    // Builds a 260-byte key: flag at 0, title at 1 to 250 padded with zeros, flag at 251, year at
    // 252 to 255, id at 256 to 259. With 1000 titles and five years many keys agree up to the id,
    // and the id alone keeps them distinct.
    Bytes MakeKey(std::int32_t id) {
        Bytes key(kModelKeyLength, 0);
        const std::string& title =
            titles_[std::uniform_int_distribution<std::size_t>(0, titles_.size() - 1)(random_)];
        key[0] = 1;
        std::memcpy(key.data() + 1, title.data(), title.size());
        key[1 + kTitleStoredSize] = 1;
        IntegerToKey(std::uniform_int_distribution<int>(1990, 1994)(random_),
                     std::span(key).subspan(2 + kTitleStoredSize, 4));
        IntegerToKey(id, std::span(key).subspan(kModelKeyLength - 4, 4));
        return key;
    }

    // Uses the index's own comparison, so the model iterates in the order in which the tree should
    // hold its entries, collation and direction included. It keeps a pointer because order_ gets
    // its value only in SetUp, after model_ has been constructed.
    struct KeyLess {
        const TIndexKeyOrder* order;
        bool operator()(const Bytes& a, const Bytes& b) const {
            return order->Compare(a.data(), b.data(), kModelKeyLength) < 0;
        }
    };

    // Takes a new id for each key, so no two random inserts produce the same key. The model
    // changes only after the tree has accepted the key, since a failed ASSERT returns from here at
    // once.
    void InsertOne() {
        const std::int32_t id = ++lastId_;
        Bytes key = MakeKey(id);
        TIndexTree tree(index_->file, nullptr, kIndex);
        ASSERT_TRUE(tree.Insert(key.data(), id));
        model_.insert(key);
        live_.push_back(key);
    }

    // Needs a non-empty live_, because size() - 1 would wrap round at zero; the callers check that
    // first. The key is copied before its slot is overwritten with the last element, which makes
    // the removal cheap as the order of live_ doesn't matter.
    void DeleteOne() {
        const std::size_t at =
            std::uniform_int_distribution<std::size_t>(0, live_.size() - 1)(random_);
        const Bytes key = live_[at];
        live_[at] = live_.back();
        live_.pop_back();
        TIndexTree tree(index_->file, nullptr, kIndex);
        ASSERT_TRUE(tree.Delete(key.data()));
        // Erasing by iterator removes exactly one entry, where erasing by key would remove every
        // entry that compares equal.
        model_.erase(model_.find(key));
    }

    // The key is taken by value on purpose: a caller passes *model_.begin(), and that element is
    // destroyed by model_.erase before std::erase still has to compare against it.
    void DeleteKey(const Bytes key) {
        TIndexTree tree(index_->file, nullptr, kIndex);
        ASSERT_TRUE(tree.Delete(key.data()));
        model_.erase(model_.find(key));
        std::erase(live_, key);
    }

    // Puts a removed key back under the id already encoded in it, so unlike InsertOne it leaves
    // lastId_ alone. The id must match the key's last four bytes, or the comparison of record
    // numbers fails.
    void InsertKey(const Bytes& key, std::int32_t id) {
        TIndexTree tree(index_->file, nullptr, kIndex);
        ASSERT_TRUE(tree.Insert(key.data(), id));
        model_.insert(key);
        live_.push_back(key);
    }

    // Checks the structure of the whole file first, then walks tree and model side by side, entry
    // by entry. The sizes are compared before the loop so that contents.Keys[i] stays in range.
    void ExpectTreeMatchesModel(const std::string& when) {
        const std::vector<std::string> faults = test::CheckIndexFile(index_->file);
        ASSERT_TRUE(faults.empty()) << when << ": " << faults.front();
        test::TIndexTreeContents contents;
        ASSERT_TRUE(CheckIndexTree(index_->file, kIndex, &contents).empty());
        ASSERT_EQ(contents.Keys.size(), model_.size()) << when;
        std::size_t i = 0;
        for (const Bytes& key : model_) {
            ASSERT_EQ(contents.Keys[i], key) << when << ", entry " << i;
            std::uint32_t encodedId = 0;
            // The id is stored high byte first with its sign bit flipped, so that byte order
            // follows numeric order. Id 5 is stored as 80 00 00 05, and the XOR below turns it
            // back into 5.
            for (int b = kModelKeyLength - 4; b < kModelKeyLength; ++b)
                encodedId = encodedId << 8 | key[b];
            ASSERT_EQ(contents.Records[i], static_cast<std::int32_t>(encodedId ^ 0x8000'0000u))
                << when << ", entry " << i;
            ++i;
        }
        ExpectExactSearches(when);
    }

    // FindExact's return value says whether the search ran through, found.Found whether the key is
    // there, so the two are asserted separately. On an emptied tree the loop is skipped and only
    // the search for a missing key runs.
    void ExpectExactSearches(const std::string& when) {
        TIndexTree tree(index_->file, nullptr, kIndex);
        for (int i = 0; i < 10 && !live_.empty(); ++i) {
            // The large prime step scatters the samples without drawing random numbers: with 2400
            // live keys the first three are at 0, 719 and 1438.
            const Bytes& key = live_[i * 7919 % live_.size()];
            TExactSearch found;
            ASSERT_TRUE(tree.FindExact(key.data(), kModelKeyLength, found));
            ASSERT_TRUE(found.Found) << when;
            // Position counts from 1 in index order, hence the + 1 on the distance from the
            // model's beginning.
            ASSERT_EQ(found.Position, std::distance(model_.begin(), model_.find(key)) + 1) << when;
        }
        // No key has had this id yet, so the search must fail whatever title and year are drawn.
        // lastId_ isn't advanced, and the next InsertOne uses the id after all.
        Bytes missing = MakeKey(lastId_ + 1);
        TExactSearch found;
        ASSERT_TRUE(tree.FindExact(missing.data(), kModelKeyLength, found));
        ASSERT_FALSE(found.Found) << when;
    }

    static constexpr int kIndex = 1;
    // The fixed seed makes a failing sequence repeat. The checks draw from the same generator
    // through MakeKey, so adding or moving one changes the operations that follow.
    std::mt19937 random_{20240611};
    FakeIndexTable table_;
    std::unique_ptr<MemoryIndexFile> index_;
    TIndexKeyOrder order_;
    std::multiset<Bytes, KeyLess> model_{KeyLess{&order_}};
    std::vector<Bytes> live_;
    std::vector<std::string> titles_;
    std::int32_t lastId_ = 0;
};

TEST_P(IndexTreeModel, RandomInsertsAndDeletesKeepTheTreeSound) {
    // Four inserts to one delete leave about 1800 entries after 3000 operations. The helpers'
    // ASSERTs only leave the helper, so each call is wrapped to stop the test as well.
    std::bernoulli_distribution growing(0.8);
    for (int op = 1; op <= 3000; ++op) {
        if (live_.empty() || growing(random_)) {
            ASSERT_NO_FATAL_FAILURE(InsertOne());
        } else {
            ASSERT_NO_FATAL_FAILURE(DeleteOne());
        }
        if (op % 500 == 0) {
            ASSERT_NO_FATAL_FAILURE(ExpectTreeMatchesModel("growing"));
        }
    }
    index_->Reopen();
    ASSERT_NO_FATAL_FAILURE(ExpectTreeMatchesModel("after reopening"));

    // One insert to nine deletes loses about 0.8 entries an operation, so the loop ends, while
    // pages still get new keys in between the removals.
    std::bernoulli_distribution shrinking(0.1);
    for (int op = 1; !live_.empty(); ++op) {
        if (shrinking(random_)) {
            ASSERT_NO_FATAL_FAILURE(InsertOne());
        } else {
            ASSERT_NO_FATAL_FAILURE(DeleteOne());
        }
        if (op % 500 == 0) {
            ASSERT_NO_FATAL_FAILURE(ExpectTreeMatchesModel("shrinking"));
        }
    }
    ASSERT_NO_FATAL_FAILURE(ExpectTreeMatchesModel("emptied"));
    EXPECT_EQ(index_->file.RootPage(kIndex), 0);

    // The emptied tree's pages are all on the free chain and serve the next inserts.
    const std::int32_t nextFreePage = index_->file.NextFreePage();
    for (int i = 0; i < 200; ++i) ASSERT_NO_FATAL_FAILURE(InsertOne());
    // An unchanged NextFreePage means that the 200 inserts added no page at the end of the file.
    EXPECT_EQ(index_->file.NextFreePage(), nextFreePage);
    index_->Reopen();
    ASSERT_NO_FATAL_FAILURE(ExpectTreeMatchesModel("refilled and reopened"));
}

// Changes in key order take the path the last one took while their keys stay inside its leaf:
// runs that cross leaves, split, merge and empty them, in both directions, must leave the tree
// that descents from the root leave.
TEST_P(IndexTreeModel, RunsInKeyOrderKeepTheTreeSound) {
    for (int i = 0; i < 2000; ++i) ASSERT_NO_FATAL_FAILURE(InsertOne());
    // Recovers the record numbers from the keys, since InsertKey wants the id beside the key.
    const auto ids = [](const std::vector<Bytes>& keys) {
        std::vector<std::int32_t> result;
        for (const Bytes& key : keys) {
            std::uint32_t encoded = 0;
            for (int b = kModelKeyLength - 4; b < kModelKeyLength; ++b)
                encoded = encoded << 8 | key[b];
            result.push_back(static_cast<std::int32_t>(encoded ^ 0x8000'0000u));
        }
        return result;
    };
    // The middle third, as a delete of a key range takes it, put back, taken again from its top
    // down and put back once more; then the top third, whose keys go back above every other
    // key, appended to the last leaf.
    for (const auto& [from, to] : {std::pair{1, 2}, std::pair{2, 3}}) {
        const std::size_t size = model_.size();
        // With 2000 entries the two runs are 666 up to 1333 and 1333 up to 2000, the upper end
        // excluded. They are copied out because the deletes destroy the model's own elements.
        const std::vector<Bytes> run(std::next(model_.begin(), static_cast<long>(size * from / 3)),
                                     std::next(model_.begin(), static_cast<long>(size * to / 3)));
        const std::vector<std::int32_t> runIds = ids(run);
        const auto insertRun = [&] {
            for (std::size_t i = 0; i < run.size(); ++i)
                ASSERT_NO_FATAL_FAILURE(InsertKey(run[i], runIds[i]));
        };
        for (const Bytes& key : run) ASSERT_NO_FATAL_FAILURE(DeleteKey(key));
        ASSERT_NO_FATAL_FAILURE(ExpectTreeMatchesModel("deleted upwards"));
        ASSERT_NO_FATAL_FAILURE(insertRun());
        ASSERT_NO_FATAL_FAILURE(ExpectTreeMatchesModel("inserted upwards"));
        // The test comes before the decrement, so the body sees size - 1 down to 0 and the
        // unsigned counter never wraps inside it.
        for (std::size_t i = run.size(); i-- > 0;) ASSERT_NO_FATAL_FAILURE(DeleteKey(run[i]));
        ASSERT_NO_FATAL_FAILURE(ExpectTreeMatchesModel("deleted downwards"));
        ASSERT_NO_FATAL_FAILURE(insertRun());
        ASSERT_NO_FATAL_FAILURE(ExpectTreeMatchesModel("inserted again"));
    }
    while (!model_.empty()) ASSERT_NO_FATAL_FAILURE(DeleteKey(*model_.begin()));
    ASSERT_NO_FATAL_FAILURE(ExpectTreeMatchesModel("emptied from the lowest"));
    EXPECT_EQ(index_->file.RootPage(kIndex), 0);
}

// Counts through the enum numerically, which needs its values to be consecutive from icNone to
// icFull.
std::vector<ModelConfig> AllConfigs() {
    std::vector<ModelConfig> configs;
    for (int compression = icNone; compression <= icFull; ++compression)
        for (bool german : {false, true})
            for (bool descending : {false, true})
                configs.push_back(
                    {static_cast<TIndexCompression>(compression), german, descending});
    return configs;
}

INSTANTIATE_TEST_SUITE_P(AllCompressions, IndexTreeModel, testing::ValuesIn(AllConfigs()), Name);

}  // namespace
}  // namespace koralind::engine
