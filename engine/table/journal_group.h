#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace koralind::engine {

class TRollbackJournal;

// The write-backs of several tables committed as one. The group's super-journal names every
// table's rollback journal and each of those names it; it is written and synced before the first
// of them is sealed, so that it exists while any table is overwritten in place and a crash
// before that leaves it only beside a table journal that will remove it. A table
// whose write-back is done keeps its journal in the group, and its writer locks, until the
// group ends: Commit removes the super-journal (the one commit point), then the table journals;
// RollBack puts every table back from its journal. A crash in between leaves table journals
// whose fate the super-journal decides (see TRollbackJournal::RollBackHot).
class TJournalGroup {
public:
    // The group of the tables whose data files these are; its super-journal goes in folder. A
    // journal names its super-journal only in its own folder (journal_names.h): a table named
    // with a folder of its own stays out of the group and commits by its own journal.
    TJournalGroup(const std::string& folder, const std::vector<std::string>& dataFilePaths);
    // A group neither committed nor rolled back is rolled back.
    ~TJournalGroup();
    TJournalGroup(const TJournalGroup&) = delete;
    TJournalGroup& operator=(const TJournalGroup&) = delete;

    const std::string& SuperJournalPath() const { return superJournal_; }
    // Whether the super-journal names that table journal.
    bool Covers(const std::string& journalPath) const;

    // A table's journal is about to be sealed: the super-journal is written (once) first.
    void BeforeSeal();
    // A table's write-back is in place and synced; its journal waits for the group's end.
    void Keep(std::unique_ptr<TRollbackJournal> journal);
    // What a table does once the group has ended, committed or not (in the order given).
    void AtEnd(std::function<void(bool committed)> finish);

    // The commit point, then each table's end. When the super-journal cannot be removed nothing
    // is committed: raises, and the caller rolls back. A failure of a table's end is raised
    // after every table has ended.
    void Commit();
    // Every kept journal rolled back, then each table's end; raises nothing, since it runs on
    // the way out of a failure. A journal that cannot be rolled back stays hot, and the
    // super-journal with it.
    void RollBack() noexcept;

private:
    void RunEnds(bool committed);

    std::string superJournal_;
    std::vector<std::string> childJournals_;
    std::vector<std::unique_ptr<TRollbackJournal>> kept_;
    std::vector<std::function<void(bool)>> ends_;
    bool written_ = false;
    bool ended_ = false;
};

}  // namespace koralind::engine
