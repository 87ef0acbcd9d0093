#pragma once

#include <QPixmap>
#include <cstdint>
#include <string>

namespace koralind::collection::toolbox {

// Icons of file types for lists of files and links. A type is found through the shared MIME
// database and its icon in the desktop's icon theme. Scripts receive a small integer id from the
// program's icon table, never an address; 0 stands for no icon. The same type and size always
// give the same id, so the table grows only with the types asked for.

enum class TIconKind : std::uint8_t { ShellSmall, ShellLarge };

// The icon of the type of files with an extension ("pdf" or ".pdf"); 0 for an unknown extension.
std::int32_t GetIconIndirect(const std::string& extension, TIconKind kind);
// The icon of a MIME type ("application/pdf", aliases too); 0 for an unknown type or a type the
// icon theme has no icon for.
std::int32_t GetIconFromType(const std::string& typeName, TIconKind kind);

// The picture behind an id; a null pixmap for 0 and ids never given out.
QPixmap ShellIconPixmap(std::int32_t id);

}  // namespace koralind::collection::toolbox
