/*
 * Compares the index trees of a table with its data records and lists what disagrees. The records
 * are read once into a table of facts; then each index with a usable definition has its tree
 * walked depth first, ticking off the records its leaves name, and a record left unticked has no
 * key. One set of claimed page offsets is shared by all trees and free-page chains, so a page
 * reached twice shows up wherever the second visit happens. The chains are followed after the
 * trees for that reason. Faults are gathered per index, up to a limit, and the rest are counted.
 */
#include "engine/index/index_records_check.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <map>
#include <optional>
#include <span>
#include <unordered_set>
#include <utility>

#include "engine/base/engine_error.h"
#include "engine/index/index_tree.h"
#include "engine/index/sys_deleted_key.h"

namespace koralind::engine {
namespace {

using TBytes = std::vector<std::uint8_t>;

// What the records say, read once in file order: which are active, and each one's id.
struct TRecordFacts {
    std::vector<bool> Active;  // by record number; 0 unused
    // Numbered like Active, so element 0 is unused here too.
    std::vector<std::int32_t> Ids;
    std::int32_t ActiveCount = 0;

    std::int32_t Count() const { return static_cast<std::int32_t>(Ids.size()) - 1; }
};

// A record of the data file's cache, pinned while held.
class TRecordRead {
public:
    TRecordRead(TDataFile& file, std::int32_t number, bool readAhead) : file_(file) {
        // Throws when the record cannot be had. The destructor does not run in that case, so
        // nothing is released that was not obtained.
        if (!file.GetRecord(nullptr, number, record_, true, false, readAhead) || record_ == nullptr)
            RaiseEngineError(errRecordChanged, file.FileName());
    }
    ~TRecordRead() { file_.ReleaseRecord(record_); }
    // A copy would release the same record a second time.
    TRecordRead(const TRecordRead&) = delete;
    TRecordRead& operator=(const TRecordRead&) = delete;

    const TRecord& operator*() const { return *record_; }
    const TRecord* operator->() const { return record_; }

private:
    TDataFile& file_;
    TRecord* record_ = nullptr;
};

TRecordFacts ReadRecordFacts(TDataFile& data) {
    TRecordFacts facts;
    const std::int32_t count = data.RecordCount();
    // One element more than there are records, so that a record number can be used as the index
    // directly.
    facts.Active.assign(static_cast<std::size_t>(count) + 1, false);
    facts.Ids.assign(static_cast<std::size_t>(count) + 1, 0);
    for (std::int32_t number = 1; number <= count; ++number) {
        // Released at the end of each turn, so one record at a time is pinned however large the
        // table is.
        TRecordRead record(data, number, true);
        const auto at = static_cast<std::size_t>(number);
        facts.Active[at] = record->Status() == kRecordActive;
        facts.Ids[at] = record->AutoIncValue();
        if (facts.Active[at]) ++facts.ActiveCount;
    }
    return facts;
}

// Lists the first faults of each index and counts the rest.
class TFaultList {
public:
    // If the limit were 3, five faults of one index would leave three in the list and a count of
    // 2, which Take turns into a closing MoreFaults entry.
    void Add(TIndexFault fault) {
        int& listed = listed_[fault.Index];
        if (listed >= kListedFaultsPerIndex) {
            ++unlisted_[fault.Index];
            return;
        }
        ++listed;
        faults_.push_back(std::move(fault));
    }

    // Each index's faults together, in slot order, followed by the number of those not listed.
    std::vector<TIndexFault> Take() {
        // Faults of the free-page chains arrive after those of all the trees, so an index's faults
        // can lie apart. The stable sort joins them and keeps the order in which they were found.
        std::stable_sort(
            faults_.begin(), faults_.end(),
            [](const TIndexFault& a, const TIndexFault& b) { return a.Index < b.Index; });
        std::vector<TIndexFault> ordered;
        for (std::size_t i = 0; i < faults_.size(); ++i) {
            ordered.push_back(std::move(faults_[i]));
            const int index = ordered.back().Index;
            // The next element has not been moved from yet, so its index can still be read. The
            // current one is read from its new place.
            const bool lastOfIndex = i + 1 == faults_.size() || faults_[i + 1].Index != index;
            if (lastOfIndex && unlisted_.contains(index))
                ordered.push_back({index, TIndexFaultKind::MoreFaults, unlisted_[index], {}});
        }
        return ordered;
    }

private:
    std::vector<TIndexFault> faults_;
    std::map<int, int> listed_;
    std::map<int, std::int64_t> unlisted_;
};

// A page copied out of the cache, so that no page stays pinned while the walk goes down.
struct TPageCopy {
    std::uint8_t Type = 0;
    std::int32_t Previous = 0;
    std::int32_t Next = 0;
    bool Leaf = false;
    int Count = 0;
    int KeyLength = 0;
    TBytes Keys;
    std::vector<std::int32_t> Pointers;
    std::vector<std::int32_t> RecordCounts;

    // 0-based.
    const std::uint8_t* Key(int i) const {
        return Keys.data() + static_cast<std::size_t>(i) * static_cast<std::size_t>(KeyLength);
    }
};

// Empty when read; otherwise why not. The offset must lie inside the file: the next free page
// would be appended, not read.
std::string ReadPage(TIndexFile& file, int index, std::int32_t offset, TPageCopy& copy) {
    TPage* page = nullptr;
    try {
        // False means that the table changed under the check. It is reported like an unreadable
        // page.
        if (!file.GetPage(nullptr, index, offset, false, page)) return "the page cannot be read";
    } catch (const EOSTRELEngineError& error) {
        // An engine error becomes a fault of this page, so one damaged page does not end the whole
        // check.
        return "the page cannot be read (error " + std::to_string(error.ErrorCode()) + ")";
    }
    // Releases the page on every way out of the function, also when a resize below throws.
    HeldPage held(file, page);
    copy.Type = page->Type();
    copy.Previous = page->PreviousPage();
    copy.Next = page->NextPage();
    copy.Leaf = page->IsLeaf();
    copy.Count = page->Count();
    copy.KeyLength = page->KeyLength();
    copy.Keys.resize(static_cast<std::size_t>(copy.Count) *
                     static_cast<std::size_t>(copy.KeyLength));
    copy.Pointers.resize(static_cast<std::size_t>(copy.Count));
    copy.RecordCounts.resize(static_cast<std::size_t>(copy.Count));
    for (int i = 0; i < copy.Count; ++i) {
        // Entries count from 1 on the page and from 0 in the copy.
        std::memcpy(copy.Keys.data() + static_cast<std::size_t>(i) * copy.KeyLength,
                    page->KeyAt(i + 1), static_cast<std::size_t>(copy.KeyLength));
        copy.Pointers[static_cast<std::size_t>(i)] = page->PointerAt(i + 1);
        copy.RecordCounts[static_cast<std::size_t>(i)] = page->RecordCountAt(i + 1);
    }
    return {};
}

std::string EntryText(int i) {
    return "entry " + std::to_string(i + 1);
}

// One index's tree against the records.
class TTreeCheck {
public:
    TTreeCheck(TIndexFile& file, TDataFile& data, const TRecordFacts& facts, const TIndexKey& key,
               std::unordered_set<std::int32_t>& claimed, TFaultList& faults)
        : file_(file),
          data_(data),
          facts_(facts),
          key_(key),
          index_(key.Index()),
          keyLength_(static_cast<std::size_t>(key.Length())),
          claimed_(claimed),
          faults_(faults),
          seen_(facts.Ids.size(), false) {}

    // Meant for one call per object: the ticks, the levels, the leaf depth and the last key are
    // not reset.
    void Run() {
        const std::int32_t root = file_.RootPage(index_);
        // Root 0 is an empty tree. The loop below then reports every record that the index should
        // list.
        if (root != 0) {
            if (InFile(root)) {
                TBytes lowest;
                Walk(root, 0, lowest);
                // Needs the whole walk behind it, as a page's right-hand neighbour is visited
                // after the page itself.
                CheckLevelChains();
            } else {
                Damaged(root, "the root lies outside the file");
            }
        }
        // Records under a part of the tree that could not be walked are reported here too, since
        // no leaf ticked them off.
        for (std::int32_t number = 1; number <= facts_.Count(); ++number)
            if (Lists(number) && !seen_[static_cast<std::size_t>(number)])
                Report(TIndexFaultKind::MissingKey, number);
    }

private:
    bool InFile(std::int32_t offset) const {
        return IsPageOffsetInRange(offset, file_.NextFreePage());
    }

    // "Sys Deleted" lists every physical record, the other indexes the active ones.
    bool Lists(std::int32_t number) const {
        return index_ == kSysDeletedIndex || facts_.Active[static_cast<std::size_t>(number)];
    }

    void Report(TIndexFaultKind kind, std::int64_t at, std::string detail = {}) {
        faults_.Add({index_, kind, at, std::move(detail)});
    }

    void Damaged(std::int32_t offset, std::string what) {
        Report(TIndexFaultKind::DamagedTree, offset, std::move(what));
    }

    // The entries below the page and its lowest key; nothing when the page could not be walked.
    std::optional<std::int64_t> Walk(std::int32_t offset, int depth, TBytes& lowest) {
        // Limits the recursion before anything is read.
        if (depth > TIndexTree::kMaxDepth) {
            Damaged(offset, "the tree is deeper than any tree can be");
            return std::nullopt;
        }
        // Stops a link back to an earlier page from being followed for ever, and finds a page
        // shared with a tree walked before.
        if (!claimed_.insert(offset).second) {
            Damaged(offset, "the page is reached a second time");
            return std::nullopt;
        }
        TPageCopy page;
        if (std::string why = ReadPage(file_, index_, offset, page); !why.empty()) {
            Damaged(offset, std::move(why));
            return std::nullopt;
        }
        if (levels_.size() <= static_cast<std::size_t>(depth)) levels_.resize(depth + 1u);
        // Entered before the test for entries, so the links of an empty page are checked as well.
        // Depth grows by one per call, and each level fills from left to right.
        levels_[static_cast<std::size_t>(depth)].push_back({offset, page.Previous, page.Next});
        if (IsRootPageType(page.Type) != (depth == 0)) Damaged(offset, "wrong page type");
        if (page.Count == 0) {
            Damaged(offset, "the page holds no entries");
            return std::nullopt;
        }
        // Set only when the page has entries. The caller may use it only when Walk returns a
        // number.
        lowest.assign(page.Key(0), page.Key(0) + keyLength_);
        if (page.Leaf) {
            CheckLeaf(offset, depth, page);
            return page.Count;
        }
        return WalkBranch(offset, depth, page);
    }

    // Goes on with the next entry when a child is unusable, to find as many faults as possible.
    // Such a child adds nothing to the total, so the count one level up may be reported too.
    std::int64_t WalkBranch(std::int32_t offset, int depth, const TPageCopy& page) {
        std::int64_t total = 0;
        for (int i = 0; i < page.Count; ++i) {
            const std::int32_t child = page.Pointers[static_cast<std::size_t>(i)];
            if (!InFile(child)) {
                Damaged(offset, EntryText(i) + " links outside the file");
                continue;
            }
            TBytes childLowest;
            const std::optional<std::int64_t> below = Walk(child, depth + 1, childLowest);
            if (!below) continue;
            const std::int32_t counted = page.RecordCounts[static_cast<std::size_t>(i)];
            // The stored counts are what RecordsBefore style positions rest on, so an entry saying
            // 40 over a subtree of 38 is a fault even when every key is right.
            if (*below != counted)
                Damaged(offset, EntryText(i) + " counts " + std::to_string(counted) +
                                    " entries, its subtree holds " + std::to_string(*below));
            // Compared byte for byte, not in key order: the entry must be an exact copy of the
            // child's first key.
            if (std::memcmp(childLowest.data(), page.Key(i), keyLength_) != 0)
                Damaged(offset, EntryText(i) + " is not its child's lowest key");
            total += *below;
        }
        return total;
    }

    void CheckLeaf(std::int32_t offset, int depth, const TPageCopy& page) {
        // The first leaf reached sets the depth, and all later ones must match it.
        if (leafDepth_ < 0) leafDepth_ = depth;
        if (leafDepth_ != depth) Damaged(offset, "a leaf at another depth");
        bool inOrder = true;
        for (int i = 0; i < page.Count; ++i) {
            const std::uint8_t* key = page.Key(i);
            // The last key carries over from leaf to leaf, so the step between two pages is
            // checked as well. Equal keys count as out of order.
            if (!lastKey_.empty() &&
                key_.Compare(lastKey_.data(), key, static_cast<int>(keyLength_)) >= 0)
                inOrder = false;
            // Replaced even after a key out of order, so each key is compared with its direct
            // neighbour. In 10, 30, 20, 25 the step to 20 is wrong and the one to 25 is not. A
            // page is reported once, however many steps are wrong.
            lastKey_.assign(key, key + keyLength_);
            CheckEntry(key, page.Pointers[static_cast<std::size_t>(i)]);
        }
        if (!inOrder) Damaged(offset, "keys out of order");
    }

    void CheckEntry(const std::uint8_t* key, std::int32_t number) {
        // The range is tested before Lists, which uses the number as an index. Each entry gives at
        // most one fault: stray, second or wrong.
        if (number < 1 || number > facts_.Count() || !Lists(number)) {
            Report(TIndexFaultKind::StrayKey, number);
            return;
        }
        const auto at = static_cast<std::size_t>(number);
        if (seen_[at]) {
            Report(TIndexFaultKind::SecondKey, number);
            return;
        }
        // Ticked before the key is compared, so a record with a wrong key is not reported as
        // missing too.
        seen_[at] = true;
        if (std::memcmp(key, ExpectedKey(number), keyLength_) != 0)
            Report(TIndexFaultKind::WrongKey, number);
    }

    // The result points into a buffer that the next call overwrites, so it must be used at once.
    const std::uint8_t* ExpectedKey(std::int32_t number) {
        const auto at = static_cast<std::size_t>(number);
        if (index_ == kSysDeletedIndex) {
            // Built from the facts gathered at the start, without reading the record again. Any
            // status other than active counts as deleted.
            const auto key = SysDeletedKeyOfRecord(
                facts_.Active[at] ? kRecordActive : kRecordDeleted, facts_.Ids[at]);
            std::copy(key.begin(), key.end(), expected_.begin());
        } else {
            // Cleared so that no byte of the previous record's key can remain where Encode writes
            // nothing.
            expected_.fill(0);
            // Records are met in key order, not file order: reading ahead would read in vain.
            TRecordRead record(data_, number, false);
            key_.Encode(record->Buffer(), expected_.data());
        }
        return expected_.data();
    }

    struct TLevelPage {
        std::int32_t Offset;
        std::int32_t Previous;
        std::int32_t Next;
    };

    // Neighbours on a level must name each other, and the outer ends must hold 0. For pages A, B,
    // C, page B needs A before it and C after it. A page that could not be read is absent from its
    // level, so its neighbours may be reported as well.
    void CheckLevelChains() {
        for (const std::vector<TLevelPage>& level : levels_) {
            for (std::size_t i = 0; i < level.size(); ++i) {
                const std::int32_t previous = i == 0 ? 0 : level[i - 1].Offset;
                const std::int32_t next = i + 1 == level.size() ? 0 : level[i + 1].Offset;
                if (level[i].Previous != previous) Damaged(level[i].Offset, "wrong previous link");
                if (level[i].Next != next) Damaged(level[i].Offset, "wrong next link");
            }
        }
    }

    TIndexFile& file_;
    TDataFile& data_;
    const TRecordFacts& facts_;
    const TIndexKey& key_;
    const int index_;
    const std::size_t keyLength_;
    std::unordered_set<std::int32_t>& claimed_;
    TFaultList& faults_;
    std::vector<bool> seen_;
    std::vector<std::vector<TLevelPage>> levels_;
    int leafDepth_ = -1;
    TBytes lastKey_;
    std::array<std::uint8_t, kMaxKeyLength> expected_{};
};

// A page on a free-page chain holds no entries and is in no tree and no other chain; the chain
// ends inside the file.
void CheckFreeChain(TIndexFile& file, int index, std::unordered_set<std::int32_t>& claimed,
                    TFaultList& faults) {
    const auto damaged = [&](std::int32_t offset, const std::string& what) {
        faults.Add({index, TIndexFaultKind::DamagedTree, offset, "free-page chain: " + what});
    };
    // The number of tree pages the file has room for. A chain cannot have more links than that,
    // which bounds the loop.
    const std::int64_t pages =
        (std::int64_t{file.NextFreePage()} - kFirstTreePage) / kIndexPageSize;
    std::int32_t offset = file.FreeChainHead(index);
    for (std::int64_t steps = 0; offset != 0; ++steps) {
        if (steps >= pages || !IsPageOffsetInRange(offset, file.NextFreePage())) {
            damaged(offset, steps >= pages ? "it runs in a circle" : "it leaves the file");
            return;
        }
        // Fails for a page of any tree walked, for one of another chain and for one this chain has
        // already passed.
        if (!claimed.insert(offset).second) {
            damaged(offset, "the page is in use elsewhere");
            return;
        }
        TPageCopy page;
        if (std::string why = ReadPage(file, index, offset, page); !why.empty()) {
            damaged(offset, why);
            return;
        }
        // Reported without stopping, as the link to the next page can still be followed.
        if (page.Count != 0) damaged(offset, "the page holds entries");
        offset = page.Next;
    }
}

// The key length the index's fields give. Pages written with another cannot be read by the
// index's descriptor; the header repair reports such an index, and a repair rebuilds it.
bool KeyLengthMatchesFields(int index, const TIndexDescriptor& descriptor,
                            std::span<const TFieldDescriptor> fields) {
    if (index == kSysDeletedIndex) return descriptor.KeyLength == kSysDeletedKeyLength;
    // An index that is not unique carries a logical id in its key. Each field adds its stored size
    // and one byte, so fields of 4 and 20 bytes make 5 + 21 = 26, plus the id where there is one.
    int length = descriptor.Unique ? 0 : kLogicalIdKeySize;
    for (int i = 0; i < std::min<int>(descriptor.FieldCount, kMaxIndexFields); ++i) {
        const std::size_t number = descriptor.FieldNumbers[static_cast<std::size_t>(i)];
        // Field numbers count from 1. A number naming no field makes the definition unusable and
        // must not reach the lookup below.
        if (number < 1 || number > fields.size()) return false;
        length += fields[number - 1].StoredSize + 1;
    }
    return length == descriptor.KeyLength;
}

bool IsSysDeletedLayout(const TIndexDescriptor& descriptor) {
    return descriptor.KeyLength == kSysDeletedKeyLength && descriptor.Compression == icNone;
}

// The order decides who is blamed for a shared page: the index checked later finds it claimed.
// "Sys Deleted" is listed whatever the header says, the primary index only when the table has one
// with a key length.
std::vector<int> IndexesOf(const TIndexFile& file) {
    std::vector<int> indexes;
    if (!file.NoPrimary() && file.Header().KeyLength(kPrimaryIndex) > 0)
        indexes.push_back(kPrimaryIndex);
    for (int index = 1; index <= std::min(file.SecondaryCount(), kMaxSecondaryIndexes); ++index)
        indexes.push_back(index);
    indexes.push_back(kSysDeletedIndex);
    return indexes;
}

}  // namespace

std::vector<TIndexFault> CheckIndexesAgainstRecords(TIndexFile& index, TDataFile& data,
                                                    const TKeyLanguage& language) {
    const TRecordFacts facts = ReadRecordFacts(data);
    TFaultList faults;
    std::unordered_set<std::int32_t> claimed;
    const std::vector<int> indexes = IndexesOf(index);
    for (int slot : indexes) {
        const TIndexDescriptor descriptor = index.Descriptor(slot);
        // No header check looks at "Sys Deleted", whose pages every open reads by its
        // descriptor: one that reads them in another layout is a fault here.
        if (slot == kSysDeletedIndex && !IsSysDeletedLayout(descriptor)) {
            faults.Add({slot, TIndexFaultKind::DamagedTree, 0, "its definition is not its own"});
            continue;
        }
        if (!KeyLengthMatchesFields(slot, descriptor, data.Fields())) continue;
        TIndexKey key;
        // The key is built afresh for each slot and outlives the check that holds a reference to
        // it.
        if (key.Build(slot, descriptor, data.Fields(), language) < 0) {
            faults.Add({slot, TIndexFaultKind::DamagedTree, 0, "its definition describes no key"});
            continue;
        }
        TTreeCheck(index, data, facts, key, claimed, faults).Run();
    }
    // Deleting the primary index clears its root; one left behind is read by other readers as a
    // tree of the table's, which no check here walks.
    if (index.NoPrimary() && index.RootPage(kPrimaryIndex) != 0)
        faults.Add({kPrimaryIndex, TIndexFaultKind::DamagedTree, 0,
                    "the table has none, yet its slot names a tree"});
    // Runs once all trees have claimed their pages, so a page both in a tree and on a chain is
    // reported for the chain. Indexes skipped above have their chains followed too.
    for (int slot : indexes) CheckFreeChain(index, slot, claimed, faults);
    std::vector<TIndexFault> found = faults.Take();
    // Added after Take, so it closes the list. It belongs to no index, hence -1, and carries the
    // count from the index header, not the one found in the records.
    if (index.RecordCount() != facts.ActiveCount)
        found.push_back({-1, TIndexFaultKind::ActiveCount, index.RecordCount(), {}});
    return found;
}

std::optional<TIndexFault> CheckIndexFileLength(TIndexFile& index) {
    const std::int64_t size = index.GetFileSize();
    // The last page ends where the next free page starts, so a size equal to that offset is whole.
    // A longer file is accepted; a shorter one is reported with its actual size.
    if (size >= index.NextFreePage()) return std::nullopt;
    return TIndexFault{-1, TIndexFaultKind::FileCut, size, {}};
}

}  // namespace koralind::engine
