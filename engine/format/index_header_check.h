#pragma once

// The validity rules of an index header against its table's fields: the check run when a table
// is first opened in the process, and the repair run by the table repair.

#include <functional>
#include <span>
#include <string>

#include "engine/format/field_descriptor.h"
#include "engine/format/index_header.h"

namespace koralind::engine {

// 0 when the header is sound; -errWrongVersion for a version other than 4, -errHeaderCorrupt
// for anything else wrong in the primary and secondary slots. Slot 31 and the record count are
// not examined.
int CheckIndexHeader(const TIndexHeader& header, std::span<const TFieldDescriptor> fields);

using TRepairLog = std::function<void(const std::string& message)>;

// Fixes what can be fixed in the primary and secondary slots, reporting each fix to log. With
// verifyOnly each finding is reported as not fixed and an index whose key size cannot be right is
// kept; otherwise that index is removed and the header gets the current version. Slot 31 is
// rewritten as "Sys Deleted" (its tree kept). The header ends modified; whether to write it is
// the caller's decision.
void RepairIndexHeader(TIndexHeader& header, std::span<const TFieldDescriptor> fields,
                       bool verifyOnly, const TRepairLog& log);

}  // namespace koralind::engine
