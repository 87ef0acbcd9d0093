/*
 * Checks index trees by walking them depth first from the root, and collects faults as text
 * instead of stopping at the first. ReadPage copies a page into a TPageInfo, so the recursion
 * works on copies. TTreeWalk compares every branch entry with what its subtree really holds, and
 * checks the sibling links after the descent, when the pages of each level are known. For a whole
 * file, TOwnership notes which tree or free chain claims each page, and pages that nobody claimed
 * are looked for last.
 */
#include "tests/engine/index/index_tree_checker.h"

#include <algorithm>
#include <cstring>
#include <map>
#include <set>

#include "engine/base/engine_error.h"
#include "engine/index/index_tree.h"

namespace koralind::engine::test {
namespace {

using Bytes = std::vector<std::uint8_t>;

// A copy of one page that stays valid when the cache moves on. Keys, Pointers and Counts run in
// parallel, with index i holding entry i + 1 of the page.
struct TPageInfo {
    std::uint8_t Type = 0;
    std::int32_t Previous = 0;
    std::int32_t Next = 0;
    int Capacity = 0;
    bool Leaf = false;
    // Set for leaves only, so a branch page of a compressed index still has to meet the half-full
    // rule.
    bool CompressedLeaf = false;
    bool Free = false;
    std::vector<Bytes> Keys;
    std::vector<std::int32_t> Pointers;
    std::vector<std::int32_t> Counts;
};

std::string At(std::int32_t offset) {
    return "page " + std::to_string(offset);
}

// Reads a page through the cache and copies what the checks need; false (with a fault) when the
// offset is outside the file or the page cannot be read.
bool ReadPage(TIndexFile& file, int index, std::int32_t offset, TPageInfo& info,
              std::vector<std::string>& faults) {
    // Offsets come from entries and links that may be damaged, so the range is tested before the
    // cache is asked for the page.
    if (!IsPageOffsetInRange(offset, file.NextFreePage())) {
        faults.push_back("offset " + std::to_string(offset) + " outside the file");
        return false;
    }
    TPage* page = nullptr;
    try {
        if (!file.GetPage(nullptr, index, offset, false, page)) {
            faults.push_back(At(offset) + ": change detected");
            return false;
        }
    } catch (const EOSTRELEngineError& error) {
        // An engine error becomes a fault line, so one unreadable page does not keep the walk from
        // its siblings.
        faults.push_back(At(offset) + ": error " + std::to_string(error.ErrorCode()));
        return false;
    }
    HeldPage held(file, page);
    // The lists below are appended to, so a reused structure has to be emptied first or it would
    // keep the entries of another page.
    info = TPageInfo{};
    info.Type = page->Type();
    info.Previous = page->PreviousPage();
    info.Next = page->NextPage();
    info.Capacity = page->Capacity();
    info.Leaf = page->IsLeaf();
    info.CompressedLeaf = info.Leaf && page->Shape().Compression != icNone;
    info.Free = page->Free();
    for (int i = 1; i <= page->Count(); ++i) {
        info.Keys.emplace_back(page->KeyAt(i), page->KeyAt(i) + page->KeyLength());
        info.Pointers.push_back(page->PointerAt(i));
        info.Counts.push_back(page->RecordCountAt(i));
    }
    return true;
}

// Holds the state of one walk over one tree. Run does not reset the visited pages, the leaf depth
// or the last key, so each walk needs a new object. The file and the fault list are held by
// reference and must outlive it.
class TTreeWalk {
public:
    TTreeWalk(TIndexFile& file, int index, std::vector<std::string>& faults,
              TIndexTreeContents* contents)
        : file_(file), index_(index), faults_(faults), contents_(contents) {}

    void Run() {
        const std::int32_t root = file_.RootPage(index_);
        // Root 0 means that the index has no tree. That is no fault, and Pages() stays empty.
        if (root == 0) return;
        order_ = file_.KeyOrder(index_);
        keyLength_ = file_.Shape(index_).KeyLength;
        Bytes lowest;
        Walk(root, 0, lowest);
        CheckLevelChains();
    }

    const std::vector<std::int32_t>& Pages() const { return pages_; }

private:
    void Fault(std::int32_t offset, const std::string& what) {
        faults_.push_back("index " + std::to_string(index_) + ", " + At(offset) + ": " + what);
    }

    // Answers the entries below the page and its lowest key.
    std::int64_t Walk(std::int32_t offset, int depth, Bytes& lowest) {
        // Bounds the recursion when damaged pointers lead ever deeper. Like the other early
        // returns it answers 0 and leaves lowest empty, so a parent entry that counts records
        // there is reported as well.
        if (depth > TIndexTree::kMaxDepth) {
            Fault(offset, "tree deeper than any tree can be");
            return 0;
        }
        // insert answers false for an offset already in the set. This ends cycles and catches a
        // page shared by two parents, whose entries would otherwise be counted twice.
        if (!visited_.insert(offset).second) {
            Fault(offset, "reached twice");
            return 0;
        }
        // Noted before the page is read, so a page that cannot be read still belongs to this tree
        // and is not reported again as belonging to nothing.
        pages_.push_back(offset);
        TPageInfo page;
        if (!ReadPage(file_, index_, offset, page, faults_)) return 0;
        if (levels_.size() <= static_cast<std::size_t>(depth)) levels_.resize(depth + 1);
        // Children are visited from left to right, so each level's list comes out in that order;
        // CheckLevelChains relies on it.
        levels_[depth].push_back(offset);
        links_[offset] = {page.Previous, page.Next};
        CheckShape(offset, depth, page);
        if (page.Keys.empty()) return 0;
        // A branch page passes up its own first key and not the one found below. That is enough,
        // because each entry is compared with its child, so equality carries from the leaves to
        // the root.
        lowest = page.Keys.front();
        if (page.Leaf) return WalkLeaf(offset, depth, page);
        std::int64_t total = 0;
        for (std::size_t i = 0; i < page.Keys.size(); ++i) {
            Bytes childLowest;
            const std::int64_t below = Walk(page.Pointers[i], depth + 1, childLowest);
            if (below != page.Counts[i])
                Fault(offset, "entry " + std::to_string(i + 1) + " counts " +
                                  std::to_string(page.Counts[i]) + " records, its subtree " +
                                  std::to_string(below));
            if (childLowest != page.Keys[i])
                Fault(offset, "entry " + std::to_string(i + 1) + " is not its child's lowest key");
            // Adds what was found and not what the entry claims. If an entry says 255 and its leaf
            // holds 254, the pages above are compared with the true sum.
            total += below;
        }
        return total;
    }

    void CheckShape(std::int32_t offset, int depth, const TPageInfo& page) {
        // Works in both directions: a root type below the top is as wrong as another type at the
        // top.
        if (IsRootPageType(page.Type) != (depth == 0)) Fault(offset, "wrong page type");
        if (page.Free) Fault(offset, "a free page in the tree");
        if (page.Keys.empty()) Fault(offset, "no entries");
        // The division rounds down, so a capacity of 255 requires 127 entries and 126 is a fault.
        // The root may hold fewer, and a compressed leaf is filled by bytes, so its entry count
        // says little.
        if (depth > 0 && !page.CompressedLeaf &&
            static_cast<int>(page.Keys.size()) < page.Capacity / 2)
            Fault(offset, "only " + std::to_string(page.Keys.size()) + " entries");
    }

    std::int64_t WalkLeaf(std::int32_t offset, int depth, const TPageInfo& page) {
        // The first leaf reached sets the depth that all later ones must have; -1 means none has
        // been seen yet.
        if (leafDepth_ < 0) leafDepth_ = depth;
        if (leafDepth_ != depth) Fault(offset, "leaf at another depth");
        for (std::size_t i = 0; i < page.Keys.size(); ++i) {
            // lastKey_ survives from one leaf to the next, so the first key of a leaf is compared
            // with the last of the leaf before. Equal keys are faults too.
            if (!lastKey_.empty() &&
                order_.Compare(lastKey_.data(), page.Keys[i].data(), keyLength_) >= 0)
                Fault(offset, "entry " + std::to_string(i + 1) + " out of order");
            // Moves on even after a fault, so 10, 40, 20, 30 reports 20 alone, as 30 is then
            // compared with 20.
            lastKey_ = page.Keys[i];
            if (contents_) {
                contents_->Keys.push_back(page.Keys[i]);
                contents_->Records.push_back(page.Pointers[i]);
            }
        }
        return static_cast<std::int64_t>(page.Keys.size());
    }

    void CheckLevelChains() {
        for (const std::vector<std::int32_t>& level : levels_) {
            for (std::size_t i = 0; i < level.size(); ++i) {
                const auto [previous, next] = links_[level[i]];
                // The outermost pages must link to 0 on their open side. A page that could not be
                // read is absent from its level, so its neighbours show wrong links as well.
                const std::int32_t expectedPrevious = i == 0 ? 0 : level[i - 1];
                const std::int32_t expectedNext = i + 1 == level.size() ? 0 : level[i + 1];
                if (previous != expectedPrevious) Fault(level[i], "wrong previous link");
                if (next != expectedNext) Fault(level[i], "wrong next link");
            }
        }
    }

    TIndexFile& file_;
    int index_;
    std::vector<std::string>& faults_;
    TIndexTreeContents* contents_;
    TIndexKeyOrder order_;
    int keyLength_ = 0;
    std::set<std::int32_t> visited_;
    std::vector<std::int32_t> pages_;
    std::vector<std::vector<std::int32_t>> levels_;
    std::map<std::int32_t, std::pair<std::int32_t, std::int32_t>> links_;
    int leafDepth_ = -1;
    Bytes lastKey_;
};

class TOwnership {
public:
    explicit TOwnership(std::vector<std::string>& faults) : faults_(faults) {}

    void Claim(std::int32_t offset, const std::string& owner) {
        // emplace keeps an existing owner, so every later claim on the page is reported against
        // the first one.
        const auto [it, added] = owners_.emplace(offset, owner);
        if (!added) faults_.push_back(At(offset) + " is in " + it->second + " and in " + owner);
    }

    void CheckEveryPage(std::int32_t nextFreePage) {
        // Runs in whole pages from the first tree page up to the end of the used part; earlier
        // pages belong to no tree and are not looked at.
        for (std::int32_t offset = kFirstTreePage; offset < nextFreePage; offset += kIndexPageSize)
            if (!owners_.contains(offset)) faults_.push_back(At(offset) + " belongs to nothing");
    }

private:
    std::vector<std::string>& faults_;
    std::map<std::int32_t, std::string> owners_;
};

void WalkFreeChain(TIndexFile& file, int index, TOwnership& ownership,
                   std::vector<std::string>& faults) {
    const std::string owner = "the free chain of index " + std::to_string(index);
    // The number of pages in the file limits the walk: a longer chain must have come back to a
    // page it already passed.
    const std::int32_t pageCount = (file.NextFreePage() - kFirstTreePage) / kIndexPageSize;
    std::int32_t offset = file.FreeChainHead(index);
    for (std::int32_t steps = 0; offset != 0; ++steps) {
        if (steps > pageCount) {
            faults.push_back(owner + " runs in a circle");
            return;
        }
        // Claimed before it is read, like the tree pages. A page that is both in a tree and on a
        // free chain is found here.
        ownership.Claim(offset, owner);
        TPageInfo page;
        if (!ReadPage(file, index, offset, page, faults)) return;
        // A free page has no entries and uses only its next link, which carries the chain on; 0
        // ends it.
        if (!page.Keys.empty() || page.Previous != 0)
            faults.push_back(At(offset) + " on " + owner + " is not an empty free page");
        offset = page.Next;
    }
}

}  // namespace

// Entries are appended to contents, so the caller should pass it empty. They are delivered even
// when faults are found.
std::vector<std::string> CheckIndexTree(TIndexFile& file, int index, TIndexTreeContents* contents) {
    std::vector<std::string> faults;
    TTreeWalk walk(file, index, faults, contents);
    walk.Run();
    return faults;
}

std::vector<std::string> CheckIndexFile(TIndexFile& file, bool allowLeakedPages) {
    std::vector<std::string> faults;
    TOwnership ownership(faults);
    std::vector<int> slots;
    // Slot 0 is the primary index, so the loop includes the count itself. The limit keeps a
    // damaged count from leading past the slots that can exist.
    for (int slot = 0; slot <= std::min(file.SecondaryCount(), kMaxSecondaryIndexes); ++slot)
        slots.push_back(slot);
    slots.push_back(kSysDeletedIndex);
    for (int slot : slots) {
        TTreeWalk walk(file, slot, faults, nullptr);
        walk.Run();
        for (std::int32_t offset : walk.Pages())
            ownership.Claim(offset, "the tree of index " + std::to_string(slot));
        WalkFreeChain(file, slot, ownership, faults);
    }
    // Has to wait until every slot has made its claims, or pages of later trees would be reported.
    if (!allowLeakedPages) ownership.CheckEveryPage(file.NextFreePage());
    return faults;
}

}  // namespace koralind::engine::test
