#pragma once

// The repair of a data file's header and field descriptors: every rule of the header check is
// tried one by one and each finding is reported as a line of the repair log.

#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

#include "engine/format/data_header.h"
#include "engine/format/field_descriptor.h"

namespace koralind::engine {

// The log line endings.
inline constexpr std::string_view kFixedEnding = " in table header, error fixed";
inline constexpr std::string_view kNotFixedEnding = " in table header, error not fixed";
inline constexpr std::string_view kCannotFixEnding = " in table header, error cannot be fixed";

// Field names given by the repair begin with this and the field's position.
inline constexpr std::string_view kRepairedNamePrefix = "Repaired_Fld";

struct THeaderRepairActions {
    std::function<void(std::string_view text)> Report;
    // The data file's size in bytes.
    std::function<std::uint64_t()> FileSize;
    // Cuts the last remainder bytes off the file; called only when repairing.
    std::function<void(std::uint64_t remainder)> CutPartialRecord;
};

// Checks header and fields and reports each finding. With verifyOnly nothing changes: the
// checks run on copies and nothing on disk is touched. Otherwise each finding is fixed in header
// and fields, the stored sizes are recomputed, and the header gets a change counter that every
// other process sees as a change and an empty free list; header.Modified is set.
void RepairDataHeader(TDataHeader& header, std::vector<TFieldDescriptor>& fields, bool verifyOnly,
                      const THeaderRepairActions& actions);

// Whether a repair can fix every finding: false for a field of unknown type, no field at all or
// fields too long for any record, which leave the record size unknown. Nothing is reported or changed.
bool DataHeaderRepairable(const TDataHeader& header, std::span<const TFieldDescriptor> fields,
                          std::uint64_t fileSize);

// Whether the header's field count fits held (the descriptors the file holds, up to 1,024) and
// gives the header's record size.
bool FieldCountFits(const TDataHeader& header, std::span<const TFieldDescriptor> held);

// The field count the descriptors tell where the header's does not fit them: the leading
// descriptors of held (those the file holds, up to 1,024), numbered 1, 2, ... in turn and of a
// known type, whose record size is the header's. None when the header's count fits the file and
// gives the header's record size, or when the descriptors tell no count that record size
// confirms.
std::optional<std::uint16_t> FieldCountOfDescriptors(const TDataHeader& header,
                                                     std::span<const TFieldDescriptor> held);

}  // namespace koralind::engine
