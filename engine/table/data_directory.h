#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "engine/io/table_file_moves.h"
#include "engine/table/table_definition.h"

namespace koralind::engine {

class TDataSession;
class TDataTable;
class TJournalGroup;

// What a cursor asks of the table it opens.
struct TTableOpenRequest {
    bool Exclusive = false;
    // The cursor is a clone of a cursor that has the table exclusively: it may share it.
    bool CloneOfExclusive = false;
    bool InMemory = false;
    bool Temporary = false;
    bool SequentialAccess = false;
    bool ResultTable = false;
    bool KeepIndexes = false;
    // The cursor verifies or repairs the table (see TDataTable::OpenFiles).
    bool Repair = false;
};

// One open database of a session: a folder on disk, or the in-memory database "MEMORY". It owns
// the shared tables (TDataTable) of its tables and runs transactions over all of them.
//
// States: idle, or in transaction (InTransaction()). StartTransaction moves idle -> in
// transaction, Commit(true) and Rollback move back, Commit(false) stays. A table opened while
// the directory is in a transaction joins it; a table whose last cursor closed stays in the list
// until the transaction ends.
//
// Results that are integers are 0 or a negated engine code the caller raises with the table
// name.
class TDataDirectory {
public:
    TDataDirectory(TDataSession& session, std::string databaseName, std::string path,
                   std::string canonicalPath);
    // Rolls back a running transaction and frees every table (which closes its files).
    ~TDataDirectory();
    TDataDirectory(const TDataDirectory&) = delete;
    TDataDirectory& operator=(const TDataDirectory&) = delete;

    TDataSession& Session() const { return session_; }
    const std::string& DatabaseName() const { return databaseName_; }
    // The folder with a trailing "/"; empty for the in-memory database.
    const std::string& Path() const { return path_; }
    // What makes two opens the same directory: the canonical folder (symbolic links resolved),
    // or the path itself when it cannot be resolved; empty for the in-memory database.
    const std::string& CanonicalPath() const { return canonicalPath_; }
    bool IsMemory() const { return memory_; }
    int ReferenceCount() const { return referenceCount_; }
    bool InTransaction() const { return inTransaction_; }
    std::size_t TableCount() const { return tables_.size(); }

    // The names of the tables' data files, without folder.
    void GetTableNames(std::vector<std::string>& names) const;
    bool TableExists(std::string_view tableName, bool inMemory) const;
    // Every operation on a table by name answers -11010 for a name that is not a file name of
    // the folder (IsTableFileName): a name never reaches a file outside it. A rename's new name
    // may also be a folder and a name (IsTableNameOrPath), on disk.
    //
    // Creates the table's files, open exclusively with open count 1 for the creating cursor;
    // the table, or nil with result -11010 or -11013 (the table is in use).
    TDataTable* CreateTable(std::string_view tableName, bool inMemory, bool temporary,
                            const TTableDefinition& definition, int& result);
    // The shared table, open for one more user; nil with result -11013 when this process uses
    // it in a way that excludes the request. Failures of opening the files are raised.
    TDataTable* OpenTable(std::string_view tableName, const TTableOpenRequest& request,
                          int& result);
    // 0, or -11010 when the table is not in this directory.
    int CloseTable(TDataTable* table, bool discardTemporary);
    // 0, or -11013 when the table is in use. Failures of the file layer are raised.
    int RenameTable(std::string_view tableName, std::string_view newName, bool toBackup,
                    bool inMemory);
    int DeleteTable(std::string_view tableName, bool inMemory);
    // A table name no table of the directory uses yet: the first five digits of the thread id,
    // then the first free value of a 16-bit counter, then ".DAT". Nothing is reserved; the
    // table is created exclusively, so a name taken in the meantime fails rather than clobbers.
    std::string GetTempTableName(bool inMemory) const;

    // Starts a transaction on every table. When one table cannot get its header lock every
    // table is rolled back, the directory stays idle and 10249 is raised: going on silently
    // would let a later rollback undo nothing.
    void StartTransaction();
    // Every table commits, last first; a table without users is then freed. An intermediate
    // commit (endTransaction false) keeps the directory and its tables in the transaction.
    // The commit is all-or-nothing across the tables on disk: when one fails, those already
    // written are put back (and leave the transaction, as a failed commit does) before the
    // failure is raised.
    void Commit(bool endTransaction);
    void Rollback();
    // While a commit writes back several disk tables: the group that makes their write-backs
    // one commit (nil otherwise).
    TJournalGroup* JournalGroup() const { return journalGroup_; }

    // Reference counting by the session.
    void AddReference() { ++referenceCount_; }
    int ReleaseReference() { return --referenceCount_; }

private:
    // The table of the list with this name (extension forced to ".DAT", trimmed, any case)
    // and in-memory flag; nil when there is none.
    TDataTable* FindTable(std::string_view tableName, bool inMemory) const;
    std::unique_ptr<TDataTable> NewTable(std::string_view tableName, bool inMemory);
    void FreeTable(TDataTable* table);
    void SettleJournal(std::string_view tableName, bool inMemory, TJournalSettling settling) const;
    // A group when more than one table of the transaction writes back through a journal.
    std::unique_ptr<TJournalGroup> NewJournalGroup() const;
    void CommitTables(bool endTransaction);

    TDataSession& session_;
    std::string databaseName_;
    std::string path_;
    std::string canonicalPath_;
    bool memory_;
    int referenceCount_ = 0;
    bool inTransaction_ = false;
    std::vector<std::unique_ptr<TDataTable>> tables_;
    TJournalGroup* journalGroup_ = nullptr;
};

}  // namespace koralind::engine
