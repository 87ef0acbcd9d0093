#pragma once

// What a repair checks before it opens a table: the two header values that tell where the
// field descriptors and the records are. The open reads as many descriptors as the field count
// says, unscrambled when the scrambled flag is set: a count damaged past the descriptors the
// file holds, or past 1,024, stops it (9217, 8961), a wrong flag or a count damaged within them
// makes every descriptor and record read wrong. Where the descriptors tell the count
// (FieldCountOfDescriptors), read as scrambled or as not, a repair writes the count and the flag
// they tell into the header and goes on. A file cut inside its header or its descriptors, or
// whose count nothing tells, cannot be brought back: its files stay as they are.

#include <string>
#include <vector>

namespace koralind::engine {

enum class TDataLayoutState {
    Sound,        // the header's count and flag fit the descriptors (or only the open can tell)
    Wrong,        // the descriptors tell another count or flag; a repair has written them
    BeyondRepair  // nothing tells where the records are, or they are gone
};

struct TDataLayoutFinding {
    TDataLayoutState State = TDataLayoutState::Sound;
    std::vector<std::string> Lines;  // the repair log's lines
};

// Holds the data file alone while it reads (and, unless verifyOnly, mends) its header; raises
// the file layer's errors, 11013 among them while another user has the table open. Tables of
// older formats are the upgrade's: they are left to the open.
TDataLayoutFinding CheckDataFileLayout(const std::string& fileName, bool inMemory,
                                       bool verifyOnly);

}  // namespace koralind::engine
