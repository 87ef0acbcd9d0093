#include "engine/index/index_tree_loader.h"

#include <array>
#include <cstring>

#include "engine/base/engine_error_codes.h"
#include "engine/index/index_tree.h"

namespace koralind::engine {

// The two pages of a level not yet told to the level above: the last one filled and the one
// being filled. Both stay pinned until they are told.
struct TIndexTreeLoader::Level {
    explicit Level(TIndexFile& owner) : file(owner) {}
    ~Level() {
        file.ReleasePage(previous);
        file.ReleasePage(current);
    }
    Level(const Level&) = delete;
    Level& operator=(const Level&) = delete;

    TIndexFile& file;
    TPage* previous = nullptr;
    TPage* current = nullptr;
};

TIndexTreeLoader::TIndexTreeLoader(TIndexFile& file, TDataCursor* cursor, int index)
    : file_(file), cursor_(cursor), index_(index) {
    if (file_.RootPage(index_) != 0) file_.RaiseError(errIndexPagesCorrupt);
}

TIndexTreeLoader::~TIndexTreeLoader() = default;

void TIndexTreeLoader::Add(const std::uint8_t* key, std::int32_t recordNumber) {
    Append(0, key, recordNumber, 0);
}

void TIndexTreeLoader::Append(std::size_t depth, const std::uint8_t* key, std::int32_t pointer,
                              std::int32_t recordCount) {
    if (depth == levels_.size()) {
        if (depth > static_cast<std::size_t>(TIndexTree::kMaxDepth))
            file_.RaiseError(errIndexPagesCorrupt);
        levels_.push_back(std::make_unique<Level>(file_));
        StartPage(*levels_.back(), depth);
    }
    Level& level = *levels_[depth];
    level.current->InsertEntryAfter(level.current->Count(), key, pointer, recordCount);
    if (!level.current->Overflows()) return;
    level.current->RemoveEntry(level.current->Count());
    StartPage(level, depth);
    level.current->InsertEntryAfter(0, key, pointer, recordCount);
    if (level.current->Overflows()) file_.RaiseError(errIndexPagesCorrupt);
}

// The page before the last becomes final once a new one starts: only the last two are ever
// balanced. It is told to the level above before the new page is taken.
void TIndexTreeLoader::StartPage(Level& level, std::size_t depth) {
    if (level.previous != nullptr) {
        Announce(depth, level.previous);
        file_.ReleasePage(level.previous);
        level.previous = nullptr;
    }
    TPage* fresh = file_.AllocatePage(cursor_, index_);
    fresh->SetType(depth == 0 ? ptLeaf : ptBranch);
    if (level.current != nullptr) {
        fresh->SetPreviousPage(level.current->Offset());
        level.current->SetNextPage(fresh->Offset());
    }
    level.previous = level.current;
    level.current = fresh;
}

void TIndexTreeLoader::Announce(std::size_t depth, TPage* page) {
    std::array<std::uint8_t, kMaxKeyLength> lowest{};
    std::memcpy(lowest.data(), page->KeyAt(1), static_cast<std::size_t>(page->KeyLength()));
    Append(depth + 1, lowest.data(), page->Offset(),
           static_cast<std::int32_t>(page->SubtreeTotal()));
}

// The last page of a level may have got only a few entries; it takes enough from the full page
// before it for both to be at least half full.
void TIndexTreeLoader::BalanceLastPages(Level& level) {
    TPage& last = *level.current;
    TPage& before = *level.previous;
    if (last.IsLeaf() && last.Shape().Compression != icNone) return;
    const int total = before.Count() + last.Count();
    const int wanted = total / 2;
    if (last.Count() >= wanted) return;
    const int moved = wanted - last.Count();
    last.MoveEntriesFrom(before, before.Count() - moved + 1, moved, 0);
}

void TIndexTreeLoader::Finish() {
    for (std::size_t depth = 0; depth < levels_.size(); ++depth) FinishLevel(depth);
}

void TIndexTreeLoader::FinishLevel(std::size_t depth) {
    Level& level = *levels_[depth];
    if (level.previous == nullptr) {
        // A level of one page: nothing went up from it, and it is the root.
        level.current->SetType(depth == 0 ? ptRootLeaf : ptRootBranch);
        file_.SetRoot(index_, level.current->Offset());
        return;
    }
    BalanceLastPages(level);
    Announce(depth, level.previous);
    Announce(depth, level.current);
}

}  // namespace koralind::engine
