/*
 * Ties the rollback journals of several tables to one super-journal, so that they are committed or
 * undone together. The constructor fixes the names it will hold, write-backs then hand in their
 * journals and end callbacks, and Commit or RollBack uses up both lists. Two flags steer the
 * ending: written_ says whether there is a super-journal to remove, ended_ whether the destructor
 * still has to roll back.
 */
#include "engine/table/journal_group.h"

#include <algorithm>
#include <exception>

#include "engine/io/journal_names.h"
#include "engine/io/rollback_journal.h"
#include "engine/io/super_journal.h"

namespace koralind::engine {

TJournalGroup::TJournalGroup(const std::string& folder,
                             const std::vector<std::string>& dataFilePaths)
    : superJournal_(NewSuperJournalPath(folder)) {
    for (const std::string& path : dataFilePaths) {
        const std::string journal = TRollbackJournal::PathFor(path);
        if (InOneFolder(journal, superJournal_)) childJournals_.push_back(journal);
    }
}

TJournalGroup::~TJournalGroup() {
    if (!ended_) RollBack();
}

bool TJournalGroup::Covers(const std::string& journalPath) const {
    return std::find(childJournals_.begin(), childJournals_.end(), journalPath) !=
           childJournals_.end();
}

void TJournalGroup::BeforeSeal() {
    if (written_) return;
    WriteSuperJournal(superJournal_, childJournals_);
    // Set only after the write succeeds, so a call after a failed one writes again.
    written_ = true;
}

void TJournalGroup::Keep(std::unique_ptr<TRollbackJournal> journal) {
    kept_.push_back(std::move(journal));
}

void TJournalGroup::AtEnd(std::function<void(bool committed)> finish) {
    ends_.push_back(std::move(finish));
}

void TJournalGroup::Commit() {
    if (written_) RemoveJournalFile(superJournal_, true);
    // Not reached when the removal above throws: kept_ is still full then, and RollBack or the
    // destructor can undo every table.
    ended_ = true;
    // Committed: a table journal left behind names a super-journal that is gone, and the next
    // writer of its table drops it unread.
    for (const auto& journal : kept_) {
        try {
            journal->Remove(false);
        } catch (...) {
        }
    }
    kept_.clear();
    RunEnds(true);
}

void TJournalGroup::RollBack() noexcept {
    ended_ = true;
    bool allBack = true;
    for (auto journal = kept_.rbegin(); journal != kept_.rend(); ++journal) {
        try {
            (*journal)->RollBack();
        } catch (...) {
            allBack = false;
        }
    }
    kept_.clear();
    try {
        RunEnds(false);
    } catch (...) {
        // The failure that led here is the one reported.
    }
    // A journal that failed to roll back still names the super-journal; with that gone, the next
    // writer would drop it unread and leave the table half written.
    if (!allBack || !written_) return;
    try {
        if (FileIsOnDisk(superJournal_)) RemoveJournalFile(superJournal_, true);
    } catch (...) {
        // No table journal names it any more: left behind, it changes nothing.
    }
}

void TJournalGroup::RunEnds(bool committed) {
    std::exception_ptr failure;
    for (const auto& end : ends_) {
        try {
            end(committed);
        } catch (...) {
            if (!failure) failure = std::current_exception();
        }
    }
    // Emptied before the rethrow, so a RollBack after a failed Commit does not run the callbacks
    // again with false.
    ends_.clear();
    if (failure) std::rethrow_exception(failure);
}

}  // namespace koralind::engine
