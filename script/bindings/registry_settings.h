#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace koralind::script {

// The settings store that takes the place of the system registry for scripts: one INI file,
// "registry.ini" in $XDG_CONFIG_HOME/koralind/ (~/.config/koralind/ without it). A key
// ("Software\Koralind\Options") names a section of that file, never a path; keys and value names
// are compared without regard to case. Keys holding "]" or a line break and names holding "=" or
// a line break are refused ("Invalid registry key", "Invalid registry value name"); line breaks
// and backslashes in values are escaped.

// Another file (tests); empty goes back to the default.
void SetRegistrySettingsFile(std::string fileName);
std::string RegistrySettingsFile();

std::optional<std::string> ReadRegistryValue(std::string_view key, std::string_view name);
// Creates the folder and the file when needed; the file is replaced as a whole.
void WriteRegistryValue(std::string_view key, std::string_view name, std::string_view value);
bool RegistryValueExists(std::string_view key, std::string_view name);
// Removes the key with its values and every key below it.
void DeleteRegistryKey(std::string_view key);

}  // namespace koralind::script
