#pragma once

#include <cstdint>
#include <span>
#include <string>

namespace koralind::sql {

// Checks an image about to replace an in-memory table's contents against the table's own
// current image, before anything of the table changes. The image must have the same number of
// parts, each int32 length not negative and within the image, only zero bytes after the last
// part (11017 "Invalid length for in-memory table"), a data file header of the current format
// whose field descriptors it holds (8961 "Header information corrupt"), and records laid out as
// the table's are ("Source and destination tables are incompatible."): the dataset reads the
// records by the table's layout. An empty image passes (it empties the table).
void CheckTableImage(std::span<const std::uint8_t> image, std::span<const std::uint8_t> current,
                     const std::string& tableName);

}  // namespace koralind::sql
