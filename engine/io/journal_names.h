#pragma once

#include <string>
#include <string_view>

namespace koralind::engine {

// How a journal names the files it covers (and a super-journal its table journals): by their
// plain names, found in the journal's own folder. A folder copied or moved with its journals,
// or opened from another working folder, is then put back in itself, and a journal never
// reaches a file outside its folder.

// Whether the two paths, as written, name files of one folder.
bool InOneFolder(const std::string& path, const std::string& otherPath);

// The entry the journal at journalPath keeps for path: its plain name. Raises 11010 for a file
// outside the journal's folder, which no entry can name.
std::string JournalEntryFor(const std::string& journalPath, const std::string& path);

// The file an entry of the journal at journalPath names, in the journal's folder. An entry
// written by an earlier build (legacy) holds the writer's own path, absolute or relative to its
// working folder, of a file that lay beside the journal: its last part is the file's name. An
// entry that is no plain name (empty, ".", "..", or holding "/") would reach outside the
// folder: the journal is refused with 8961, naming it, and stays as it is.
std::string PathOfJournalEntry(const std::string& journalPath, std::string_view entry, bool legacy);

}  // namespace koralind::engine
