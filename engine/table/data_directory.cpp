#include "engine/table/data_directory.h"

#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <exception>

#include "engine/base/engine_error.h"
#include "engine/base/engine_error_codes.h"
#include "engine/base/engine_heap.h"
#include "engine/base/path_helpers.h"
#include "engine/base/string_helpers.h"
#include "engine/io/table_file_moves.h"
#include "engine/io/table_file_routines.h"
#include "engine/table/data_table.h"
#include "engine/table/journal_group.h"
#include "platform/text_compare.h"

namespace koralind::engine {
namespace {

constexpr std::string_view kMemoryDirectory = "MEMORY";
constexpr std::string_view kTableDataExtension = ".DAT";
constexpr std::size_t kThreadPrefixLength = 5;

std::string DirectoryThreadPrefix() {
    return std::to_string(std::labs(static_cast<long>(::gettid()))).substr(0, kThreadPrefixLength);
}

}  // namespace

TDataDirectory::TDataDirectory(TDataSession& session, std::string databaseName, std::string path,
                               std::string canonicalPath)
    : session_(session),
      databaseName_(std::move(databaseName)),
      path_(std::move(path)),
      canonicalPath_(std::move(canonicalPath)),
      memory_(platform::SameText(TrimBlanks(databaseName_), kMemoryDirectory)) {}

TDataDirectory::~TDataDirectory() {
    try {
        Rollback();
    } catch (...) {
        // The tables are freed below whatever the rollback met; closing releases their locks.
    }
    // Every table's working set goes at once: the heap is trimmed once, after the last.
    const TWorkingSetRelease release;
    while (!tables_.empty()) tables_.pop_back();
}

TDataTable* TDataDirectory::FindTable(std::string_view tableName, bool inMemory) const {
    for (const auto& table : tables_)
        if (table->Matches(TrimBlanks(tableName), inMemory)) return table.get();
    return nullptr;
}

std::unique_ptr<TDataTable> TDataDirectory::NewTable(std::string_view tableName, bool inMemory) {
    return std::make_unique<TDataTable>(*this, TrimBlanks(tableName), inMemory);
}

void TDataDirectory::FreeTable(TDataTable* table) {
    const auto found = std::find_if(tables_.begin(), tables_.end(),
                                    [table](const auto& held) { return held.get() == table; });
    if (found != tables_.end()) tables_.erase(found);
}

void TDataDirectory::GetTableNames(std::vector<std::string>& names) const {
    std::vector<std::string> found;
    ListTableFiles(found, path_ + "*" + std::string(kTableDataExtension), memory_);
    names.insert(names.end(), found.begin(), found.end());
}

bool TDataDirectory::TableExists(std::string_view tableName, bool inMemory) const {
    if (!IsTableFileName(tableName)) return false;
    if (FindTable(tableName, inMemory) != nullptr) return true;
    // An in-memory table's files are named without a folder, whatever directory made them.
    const std::string file = ForceFileExt(tableName, kTableDataExtension);
    return FileExistsInList(inMemory ? file : path_ + file, inMemory);
}

TDataTable* TDataDirectory::CreateTable(std::string_view tableName, bool inMemory, bool temporary,
                                        const TTableDefinition& definition, int& result) {
    result = 0;
    if (!IsTableFileName(tableName)) {
        result = -errInvalidPath;
        return nullptr;
    }
    TDataTable* table = FindTable(tableName, inMemory);
    if (table != nullptr && table->OpenCount() > 0) {
        result = -errAccessDenied;
        return nullptr;
    }
    SettleJournal(tableName, inMemory, TJournalSettling::Drop);
    const bool added = table == nullptr;
    if (added) {
        tables_.push_back(NewTable(tableName, inMemory));
        table = tables_.back().get();
    }
    table->SetExclusive(true);
    table->SetTemporary(temporary);
    try {
        table->CreateFiles(definition);
    } catch (...) {
        if (added) FreeTable(table);
        throw;
    }
    return table;
}

TDataTable* TDataDirectory::OpenTable(std::string_view tableName, const TTableOpenRequest& request,
                                      int& result) {
    result = 0;
    if (!IsTableFileName(tableName)) {
        result = -errInvalidPath;
        return nullptr;
    }
    TDataTable* table = FindTable(tableName, request.InMemory);
    if (table != nullptr && table->OpenCount() > 0) {
        if ((table->Exclusive() || request.Exclusive) && !request.CloneOfExclusive) {
            result = -errAccessDenied;
            return nullptr;
        }
        table->AddUser();
        return table;
    }
    const bool added = table == nullptr;
    if (added) {
        tables_.push_back(NewTable(tableName, request.InMemory));
        table = tables_.back().get();
    }
    table->SetExclusive(request.Exclusive);
    table->SetTemporary(request.Temporary);
    table->SetSequentialAccess(request.SequentialAccess);
    try {
        table->OpenFiles(request.Repair);
        if (inTransaction_) table->StartTransaction();
    } catch (...) {
        if (table->FilesOpen() && table->OpenCount() > 0) table->CloseFiles(false);
        if (added || (table->OpenCount() == 0 && !table->InTransaction())) FreeTable(table);
        throw;
    }
    return table;
}

int TDataDirectory::CloseTable(TDataTable* table, bool discardTemporary) {
    const bool listed = std::any_of(tables_.begin(), tables_.end(),
                                    [table](const auto& held) { return held.get() == table; });
    if (!listed) return -errInvalidPath;
    // The table's pages and buffers go back to the heap after its files close, with the table
    // itself: released apart, each part trimmed the heap on its own, every trim a walk of it.
    const TWorkingSetRelease release;
    if (table->OpenCount() > 0) table->CloseFiles(discardTemporary);
    if (table->OpenCount() == 0 && !table->InTransaction()) FreeTable(table);
    return 0;
}

// A journal left beside a disk table by a writer that died is settled before the table's files
// are renamed, deleted or created anew (see SettleTableJournal).
void TDataDirectory::SettleJournal(std::string_view tableName, bool inMemory,
                                   TJournalSettling settling) const {
    if (inMemory) return;
    SettleTableJournal(path_ + ForceFileExt(TrimBlanks(tableName), kTableDataExtension), settling);
}

int TDataDirectory::RenameTable(std::string_view tableName, std::string_view newName, bool toBackup,
                                bool inMemory) {
    if (!IsTableFileName(tableName) || !IsTableTargetName(newName, inMemory))
        return -errInvalidPath;
    TDataTable* table = FindTable(tableName, inMemory);
    if (table != nullptr && table->OpenCount() > 0) return -errAccessDenied;
    SettleJournal(tableName, inMemory, TJournalSettling::RollBack);
    if (table != nullptr) {
        table->RenameFiles(newName, toBackup);
        return 0;
    }
    TDataTable passing(*this, TrimBlanks(tableName), inMemory);
    passing.RenameFiles(newName, toBackup);
    return 0;
}

int TDataDirectory::DeleteTable(std::string_view tableName, bool inMemory) {
    if (!IsTableFileName(tableName)) return -errInvalidPath;
    TDataTable* table = FindTable(tableName, inMemory);
    if (table != nullptr && table->OpenCount() > 0) return -errAccessDenied;
    SettleJournal(tableName, inMemory, TJournalSettling::Drop);
    if (table != nullptr) {
        table->DeleteFiles();
        FreeTable(table);
        return 0;
    }
    TDataTable passing(*this, TrimBlanks(tableName), inMemory);
    passing.DeleteFiles();
    return 0;
}

// The counter is 16 bits wide: when every one of its names is taken there is no free name to
// give, and looping on would never end.
std::string TDataDirectory::GetTempTableName(bool inMemory) const {
    const std::string prefix = DirectoryThreadPrefix();
    std::string candidate;
    for (std::uint32_t counter = 0; counter <= 0xFFFF; ++counter) {
        candidate = prefix + std::to_string(counter) + std::string(kTableDataExtension);
        if (!TableExists(candidate, inMemory)) return candidate;
    }
    RaiseEngineError(errTableExists, candidate);
}

void TDataDirectory::StartTransaction() {
    if (inTransaction_) return;
    try {
        for (const auto& table : tables_) table->StartTransaction();
    } catch (const EOSTRELEngineError&) {
        for (const auto& table : tables_) {
            try {
                table->Rollback();
            } catch (const EOSTRELEngineError&) {
                // The start's failure is the one to report.
            }
        }
        throw;
    }
    inTransaction_ = true;
}

std::unique_ptr<TJournalGroup> TDataDirectory::NewJournalGroup() const {
    std::vector<std::string> journaled;
    for (const auto& table : tables_) {
        if (table->InTransaction() && table->FilesOpen() && table->ChangedInTransaction() &&
            !table->ReadOnly() && !table->InMemory() && !table->Temporary())
            journaled.push_back(table->FilePath(kTableDataExtension));
    }
    if (journaled.size() < 2) return nullptr;
    return std::make_unique<TJournalGroup>(path_, journaled);
}

void TDataDirectory::CommitTables(bool endTransaction) {
    std::unique_ptr<TJournalGroup> group = NewJournalGroup();
    journalGroup_ = group.get();
    try {
        for (std::size_t i = tables_.size(); i-- > 0;) tables_[i]->Commit(endTransaction);
        journalGroup_ = nullptr;
        if (group) group->Commit();
    } catch (...) {
        journalGroup_ = nullptr;
        if (group) group->RollBack();
        throw;
    }
}

// A table without users is released once the commit is over for it, even when the commit
// failed (it then left the transaction, or stays in it for the rollback to release).
void TDataDirectory::Commit(bool endTransaction) {
    const auto releaseUnused = [this] {
        for (std::size_t i = tables_.size(); i-- > 0;) {
            TDataTable* table = tables_[i].get();
            if (table->OpenCount() == 0) CloseTable(table, true);
        }
    };
    try {
        CommitTables(endTransaction);
    } catch (...) {
        releaseUnused();
        throw;
    }
    releaseUnused();
    if (endTransaction) inTransaction_ = false;
}

// Every table is rolled back even when one fails, so that none keeps its header lock; the first
// failure is reported afterwards.
void TDataDirectory::Rollback() {
    std::exception_ptr failure;
    for (std::size_t i = tables_.size(); i-- > 0;) {
        TDataTable* table = tables_[i].get();
        try {
            table->Rollback();
        } catch (const EOSTRELEngineError&) {
            if (!failure) failure = std::current_exception();
        }
        if (table->OpenCount() == 0) CloseTable(table, true);
    }
    inTransaction_ = false;
    if (failure) std::rethrow_exception(failure);
}

}  // namespace koralind::engine
