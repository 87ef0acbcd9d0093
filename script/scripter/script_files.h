#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace koralind::script {

// Script and form files are read through a file system named by a filer id; only the ordinary
// file system (the empty id) exists here, and another id raises "Unknown file system: <id>".

bool ScriptFileExists(const std::string& filerID, const std::string& fileName);
// The whole file (others may read it meanwhile, not write).
std::string ReadScriptFile(const std::string& filerID, const std::string& fileName);

// The lines of a text: a line feed ends a line, a carriage return before it is dropped.
std::vector<std::string> SplitLines(std::string_view text);
// A string list as scripts see it: its lines, each ending in a line feed.
std::string LinesText(const std::vector<std::string>& lines);

// "dir/name.ext" -> "dir" (empty without folder), "name", "ext" (every "." removed), and the
// name with another extension (given with its point).
std::string ExtractFileFolder(std::string_view fileName);
std::string ExtractFileNameOnly(std::string_view fileName);
std::string ExtensionWithoutDots(std::string_view fileName);
std::string ChangeFileExtension(std::string_view fileName, std::string_view extension);

}  // namespace koralind::script
