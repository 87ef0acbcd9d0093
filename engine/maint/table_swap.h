#pragma once

// Putting a table written anew in a work directory in the place of the table it replaces, as
// optimise and restructure finish.

#include <string>

#include "engine/cursor/data_cursor.h"
#include "engine/io/table_file_moves.h"
#include "engine/table/data_directory.h"

namespace koralind::engine {

// Closes the cursor when the operation that opened it ends early.
class ClosedAtEnd {
public:
    explicit ClosedAtEnd(TDataCursor& cursor) : cursor_(cursor) {}
    ~ClosedAtEnd() {
        try {
            cursor_.Close();
        } catch (...) {
            // The operation's own failure is the one to report.
        }
    }
    ClosedAtEnd(const ClosedAtEnd&) = delete;
    ClosedAtEnd& operator=(const ClosedAtEnd&) = delete;

private:
    TDataCursor& cursor_;
};

// The new table's files, deleted unless the operation gets through.
class NewTableFiles {
public:
    NewTableFiles(std::string base, bool inMemory) : base_(std::move(base)), inMemory_(inMemory) {}
    ~NewTableFiles() {
        if (armed_) DeleteTableFilesQuietly(base_, kTableFileExtensions, inMemory_);
    }
    NewTableFiles(const NewTableFiles&) = delete;
    NewTableFiles& operator=(const NewTableFiles&) = delete;

    const std::string& Base() const { return base_; }
    void Arm() { armed_ = true; }
    void Disarm() { armed_ = false; }

private:
    std::string base_;
    bool inMemory_;
    bool armed_ = false;
};

// The closed cursor's table is replaced by the table whose files are at newBase in work. The
// swap keeps one whole table under some name at every step, so that a failure anywhere leaves
// the old table or the new one intact:
//   1. the new files move beside the old ones under a temporary name (a copy and a delete when
//      the work directory lies on another file system);
//   2. the old files become the backups, or move to a second temporary name;
//   3. the new files take the table's name; should that fail, the old files come back;
//   4. without backups the old files go.
// Each group move is all or nothing (table_file_moves.h).
void SwapInNewTable(TDataCursor& cursor, TDataDirectory& work, const std::string& newBase,
                    bool keepBackup);

}  // namespace koralind::engine
