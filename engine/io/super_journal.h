#pragma once

#include <string>
#include <vector>

namespace koralind::engine {

// The super-journal of a commit over several tables: one hidden file in the directory naming the
// rollback journal of every table the commit writes back. Each of those journals names it in
// turn. It is written (and synced) before the first of them is sealed, so before any table is
// overwritten in place, and its removal is the one commit point of the whole commit: a sealed
// table journal whose super-journal is gone belongs to a commit that completed. Reading, writing
// and removal go through the process's file list.

// A name no other commit of this process or another uses at the same time, in folder.
std::string NewSuperJournalPath(const std::string& folder);

// Writes the super-journal at path, synced with its folder. The journals lie in its folder,
// where it names them by their plain names (journal_names.h): 11010 for one outside it. Raises
// 9218; nothing then stays.
void WriteSuperJournal(const std::string& path, const std::vector<std::string>& childJournals);

// The journals the super-journal at path names, found in its folder; false when it is gone or
// was never written whole. Raises 8961 when a whole one names a journal outside its folder.
bool ReadSuperJournal(const std::string& path, std::vector<std::string>& childJournals);

}  // namespace koralind::engine
