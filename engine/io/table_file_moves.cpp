/*
 * Renames, copies and deletes table files through the process's file list, whose negative results
 * become raised errors with the sign dropped. A group move goes extension by extension through the
 * single-file move, which falls back to copy and delete when a rename reports errTableMoved for a
 * file on disk. Failures undo what was done so far, as far as possible, and the first error is the
 * one that reaches the caller. Journal settling is a separate step that the moves and deletions
 * here do not perform themselves.
 */
#include "engine/io/table_file_moves.h"

#include <vector>

#include "engine/base/engine_error.h"
#include "engine/base/engine_error_codes.h"
#include "engine/base/path_helpers.h"
#include "engine/io/file_handler.h"
#include "engine/io/file_list.h"
#include "engine/io/rollback_journal.h"

namespace koralind::engine {
namespace {

std::string FileOf(std::string_view base, std::string_view extension) {
    return ForceFileExt(base, extension);
}

// A negative result from DeleteFile is dropped as well as an exception, so a handler can call this
// and then rethrow its own error.
void DeleteQuietly(const std::string& name, bool inMemory) noexcept {
    try {
        ProcessFileList().DeleteFile(name, inMemory);
    } catch (...) {
        // Best effort on a failing path: the caller's own failure is the one to report.
    }
}

// The copy half of a move across file systems. The original is held exclusively while it is
// copied, so no other process writes it meanwhile.
void CopyThenDelete(const std::string& from, const std::string& to, std::string_view table) {
    // Stays outside the try: the handler below deletes the target, which here would be a file this
    // move did not make.
    if (ProcessFileList().FileExists(to, false)) RaiseEngineError(errTableExists, to);
    try {
        TFileHandler source;
        source.SetFileName(from);
        source.SetExclusive(true);
        source.Open();
        source.CopyToFile(to);
        source.Close();
        // The original goes only after the whole copy succeeded. If its deletion is refused, the
        // raise lands in the handler, which removes the copy, so the table keeps its old name.
        const int deleted = ProcessFileList().DeleteFile(from, false);
        if (deleted < 0) RaiseEngineError(static_cast<std::uint16_t>(-deleted), table);
    } catch (...) {
        DeleteQuietly(to, false);
        throw;
    }
}

}  // namespace

void MoveTableFile(const std::string& from, const std::string& to, bool inMemory,
                   std::string_view table) {
    const int result = ProcessFileList().RenameFile(from, inMemory, to);
    if (result == 0) return;
    if (result == -static_cast<int>(errTableMoved) && !inMemory) {
        CopyThenDelete(from, to, table);
        return;
    }
    RaiseEngineError(static_cast<std::uint16_t>(-result), table);
}

void MoveTableFiles(std::string_view from, const TTableExtensions& fromExtensions,
                    std::string_view to, const TTableExtensions& toExtensions, bool inMemory,
                    std::string_view table) {
    std::vector<std::size_t> moved;
    try {
        for (std::size_t i = 0; i < fromExtensions.size(); ++i) {
            const std::string source = FileOf(from, fromExtensions[i]);
            if (!ProcessFileList().FileExists(source, inMemory)) continue;
            MoveTableFile(source, FileOf(to, toExtensions[i]), inMemory, table);
            // Recorded only after the move succeeded. With .DAT and .BLB present and no .IDX,
            // moved ends as 0, 2; if .BLB fails, it holds just 0 and only .DAT is moved back.
            moved.push_back(i);
        }
    } catch (...) {
        for (auto i = moved.rbegin(); i != moved.rend(); ++i) {
            try {
                MoveTableFile(FileOf(to, toExtensions[*i]), FileOf(from, fromExtensions[*i]),
                              inMemory, table);
            } catch (...) {
                // The file stays whole under its new name; the move's own failure is reported.
            }
        }
        throw;
    }
}

void SettleTableJournal(const std::string& dataFilePath, TJournalSettling settling) {
    const std::string journal = TRollbackJournal::PathFor(dataFilePath);
    if (!FileIsOnDisk(journal)) return;
    TFileHandler hold;
    hold.SetFileName(dataFilePath);
    hold.SetExclusive(true);
    if (FileIsOnDisk(dataFilePath)) hold.Open();
    try {
        TRollbackJournal::RollBackHot(journal);
    } catch (...) {
        // With Drop the failure is swallowed, and the removal below still takes the journal away.
        if (settling == TJournalSettling::RollBack) throw;
    }
    // The invalidated journal a commit keeps goes with the table too.
    if (FileIsOnDisk(journal)) RemoveJournalFile(journal, true);
}

void DeleteTableFiles(std::string_view base, const TTableExtensions& extensions, bool inMemory,
                      std::string_view table) {
    for (std::string_view extension : extensions) {
        const std::string name = FileOf(base, extension);
        if (!ProcessFileList().FileExists(name, inMemory)) continue;
        const int result = ProcessFileList().DeleteFile(name, inMemory);
        if (result < 0) RaiseEngineError(static_cast<std::uint16_t>(-result), table);
    }
}

void DeleteTableFilesQuietly(std::string_view base, const TTableExtensions& extensions,
                             bool inMemory) noexcept {
    for (std::string_view extension : extensions) {
        const std::string name = FileOf(base, extension);
        try {
            // DeleteQuietly lets nothing out, so this try is for FileExists; being inside the
            // loop, it lets the remaining extensions still be tried.
            if (ProcessFileList().FileExists(name, inMemory)) DeleteQuietly(name, inMemory);
        } catch (...) {
            // As above.
        }
    }
}

}  // namespace koralind::engine
