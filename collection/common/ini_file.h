#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace koralind::collection {

// A settings file in the Windows profile format: "[Section]" lines, then "Name=Value" lines.
// Sections and names are compared without regard to case, blanks around names and values do
// not count, lines starting with ";" are comments. Every read reads the file as it is now (no
// cache), so another writer's change is seen at once; a missing file reads as empty. A write
// changes the one line it concerns, keeps every other line, creates the folder and the file when
// needed and replaces the file as a whole (a crash leaves the old or the new file, never half).
class TIniFile {
public:
    // A bare name (no "/") lies in the program's settings folder (ConfigFolder).
    explicit TIniFile(std::string_view fileName);

    const std::string& FileName() const { return fileName_; }

    std::optional<std::string> ReadValue(std::string_view section, std::string_view name) const;
    std::string ReadString(std::string_view section, std::string_view name,
                           std::string_view fallback) const;
    // The section's names and values in file order; empty for a missing section.
    std::vector<std::pair<std::string, std::string>> ReadSection(std::string_view section) const;
    // Raises std::runtime_error "Cannot write the settings file <name>" when it cannot, and
    // std::invalid_argument for a section holding "]", a name holding "=" or "[" or starting
    // with ";", or a line break.
    void WriteString(std::string_view section, std::string_view name, std::string_view value);

private:
    std::string fileName_;
};

// $XDG_CONFIG_HOME/koralind (~/.config/koralind without it).
std::string ConfigFolder();

}  // namespace koralind::collection
