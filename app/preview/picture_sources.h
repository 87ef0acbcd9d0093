#pragma once

#include <QByteArray>
#include <optional>
#include <string>

namespace koralind::platform::db {
class TDataSet;
}

namespace koralind::app {

// The pictures a report asks for from the current record of the collection's table:
//   "dbimage:Field"                          the BLOB's bytes as stored;
//   "dbimageresize:Field,width,height,colour" the picture fitted into the box on the colour
//                                            (-1 the window colour), as JPEG.
// The field must be a BLOB field of the table and the box 1 to 4096 pixels each way (a report
// comes from others, and a box of any size would let it claim any amount of memory); anything
// else answers nothing, as does a source that is neither.
std::optional<QByteArray> RecordPicture(platform::db::TDataSet& table, const std::string& source);

inline constexpr int kLargestPictureBox = 4096;

}  // namespace koralind::app
