#pragma once

#include <string>

namespace koralind::collection::toolbox {

// Copies, moves and deletions of files for scripts and the program's backup and download forms.
// None of them raises: a failure is the answer false, or a file left alone.

// Copies source over target (created or truncated); with move, deletes the source once the copy
// is complete and on disk. False when the source does not exist, the target name is empty,
// either file cannot be opened, a read or write fails, or target is the source itself (the same
// file under any name): then the source is untouched.
bool Copyfile(const std::string& source, const std::string& target, bool move);
// Copyfile without moving.
bool FileCopy(const std::string& source, const std::string& target);

// Deletes the ordinary files of folder whose names match mask (see MatchesFileMask); with an
// empty mask, those without an extension. Folders, dot files and other folders' files are never
// touched: a mask holding "/" or "\" deletes nothing.
void deletefiles(const std::string& folder, const std::string& mask);

}  // namespace koralind::collection::toolbox
