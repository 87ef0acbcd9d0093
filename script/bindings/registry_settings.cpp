/*
 * Keeps script settings in one text file, which is read in full for each request and written out
 * in full after a change. A public call on a key checks its arguments, takes the lock, has Load
 * turn the text into sections, searches or edits that list and, after an edit, hands it to Save.
 * No contents are cached between calls, so an edit made to the file by hand shows at the next
 * read. The lock is held across load, edit and save, which keeps threads of this process from
 * overwriting each other's changes.
 */
#include "script/bindings/registry_settings.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <vector>

#include "platform/mutex.h"
#include "platform/text_compare.h"
#include "script/script_error.h"

namespace koralind::script {
namespace {

struct TValue {
    std::string Name;
    std::string Value;
};

struct TSection {
    std::string Key;
    std::vector<TValue> Values;
};

platform::Mutex& StoreLock() {
    static platform::Mutex lock;
    return lock;
}

std::string& OverrideFile() REQUIRES(StoreLock()) {
    static std::string file;
    return file;
}

void CheckKey(std::string_view key) {
    if (key.empty() || key.find_first_of("]\r\n") != std::string_view::npos) {
        throw EScriptError("Invalid registry key");
    }
}

void CheckName(std::string_view name) {
    // A leading "[" is refused because Load tests for a section header first: name "[x" with value
    // "1]" would be written as "[x=1]" and read back as a section. An empty name passes and is
    // stored as a line that starts with "=".
    if (name.find_first_of("=\r\n") != std::string_view::npos || name.find('[') == 0) {
        throw EScriptError("Invalid registry value name");
    }
}

std::string Escape(std::string_view value) {
    std::string text;
    for (char c : value) {
        // The backslash has to be escaped along with the line breaks. Otherwise the value "C:\new"
        // would be read back with a line feed where "\n" stands.
        if (c == '\\') {
            text += "\\\\";
        } else if (c == '\n') {
            text += "\\n";
        } else if (c == '\r') {
            text += "\\r";
        } else {
            text += c;
        }
    }
    return text;
}

std::string Unescape(std::string_view text) {
    std::string value;
    for (std::size_t i = 0; i < text.size(); ++i) {
        // A backslash at the very end has nothing to escape and is kept as it is. After any other
        // backslash the next character is consumed too, so "\\n" in the file gives a backslash and
        // an "n", not a line feed.
        if (text[i] != '\\' || i + 1 == text.size()) {
            value += text[i];
            continue;
        }
        char next = text[++i];
        value += next == 'n' ? '\n' : next == 'r' ? '\r' : next;
    }
    return value;
}

std::string SettingsFile() REQUIRES(StoreLock()) {
    if (!OverrideFile().empty()) return OverrideFile();
    std::filesystem::path folder;
    if (const char* config = std::getenv("XDG_CONFIG_HOME"); config != nullptr && *config != '\0') {
        folder = config;
    } else if (const char* home = std::getenv("HOME"); home != nullptr) {
        folder = std::filesystem::path(home) / ".config";
    }
    return (folder / "koralind" / "registry.ini").string();
}

std::string ReadWholeFile(const std::string& fileName) {
    int fd = ::open(fileName.c_str(), O_RDONLY | O_CLOEXEC);
    // A file that cannot be opened reads as empty text, so the first read on a new system finds no
    // value and the first write starts from an empty list.
    if (fd < 0) return {};
    std::string text;
    char buffer[4096];
    for (ssize_t got; (got = ::read(fd, buffer, sizeof buffer)) > 0;) text.append(buffer, got);
    ::close(fd);
    return text;
}

std::vector<TSection> Load() REQUIRES(StoreLock()) {
    std::vector<TSection> sections;
    std::string text = ReadWholeFile(SettingsFile());
    std::size_t pos = 0;
    while (pos < text.size()) {
        std::size_t end = text.find('\n', pos);
        if (end == std::string::npos) end = text.size();
        std::string_view line(text.data() + pos, end - pos);
        pos = end + 1;
        if (line.size() >= 2 && line.front() == '[' && line.back() == ']') {
            sections.push_back({std::string(line.substr(1, line.size() - 2)), {}});
        } else if (std::size_t eq = line.find('=');
                   eq != std::string_view::npos && !sections.empty()) {
            // The first "=" splits the line, so "a=b=c" gives name "a" and value "b=c". Lines
            // before the first header, or without "=", are skipped and therefore vanish at the
            // next Save.
            sections.back().Values.push_back(
                {std::string(line.substr(0, eq)), Unescape(line.substr(eq + 1))});
        }
    }
    return sections;
}

void Save(const std::vector<TSection>& sections) REQUIRES(StoreLock()) {
    std::string text;
    for (const TSection& section : sections) {
        text += "[" + section.Key + "]\n";
        for (const TValue& value : section.Values)
            text += value.Name + "=" + Escape(value.Value) + "\n";
    }
    std::filesystem::path file = SettingsFile();
    std::filesystem::create_directories(file.parent_path());
    std::string temporary;
    int fd = -1;
    for (int attempt = 0; fd < 0; ++attempt) {
        temporary =
            file.string() + ".tmp" + std::to_string(::getpid()) + "-" + std::to_string(attempt);
        // O_EXCL makes the open fail if the name exists, and the loop then tries the next number.
        // The temporary file sits beside the target, so the rename below stays within one file
        // system and replaces the old file in one step.
        fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
        if (fd < 0 && (errno != EEXIST || attempt > 100)) {
            throw EScriptError("Cannot write the settings file " + file.string());
        }
    }
    bool written = ::write(fd, text.data(), text.size()) == static_cast<ssize_t>(text.size());
    // fsync runs before the rename so that the new name does not come to stand for data that never
    // reached the disk. A short write counts as a failure, and the old file then stays in place.
    written = ::fsync(fd) == 0 && written;
    ::close(fd);
    if (!written || ::rename(temporary.c_str(), file.c_str()) != 0) {
        ::unlink(temporary.c_str());
        throw EScriptError("Cannot write the settings file " + file.string());
    }
}

TSection* FindSection(std::vector<TSection>& sections, std::string_view key) {
    for (TSection& section : sections) {
        if (platform::SameText(section.Key, key)) return &section;
    }
    return nullptr;
}

TValue* FindValue(TSection& section, std::string_view name) {
    for (TValue& value : section.Values) {
        if (platform::SameText(value.Name, name)) return &value;
    }
    return nullptr;
}

bool IsBelow(std::string_view key, std::string_view parent) {
    // The length test comes first, which makes key[parent.size()] a valid index. The separator
    // test keeps siblings apart: "Software\AB" is not below "Software\A", but "Software\A\B" is.
    return key.size() > parent.size() && platform::SameText(key.substr(0, parent.size()), parent) &&
           (key[parent.size()] == '\\' || key[parent.size()] == '/');
}

}  // namespace

void SetRegistrySettingsFile(std::string fileName) {
    platform::MutexLock lock(StoreLock());
    OverrideFile() = std::move(fileName);
}

std::string RegistrySettingsFile() {
    platform::MutexLock lock(StoreLock());
    return SettingsFile();
}

std::optional<std::string> ReadRegistryValue(std::string_view key, std::string_view name) {
    CheckKey(key);
    CheckName(name);
    platform::MutexLock lock(StoreLock());
    std::vector<TSection> sections = Load();
    TSection* section = FindSection(sections, key);
    TValue* value = section != nullptr ? FindValue(*section, name) : nullptr;
    if (value == nullptr) return std::nullopt;
    return value->Value;
}

void WriteRegistryValue(std::string_view key, std::string_view name, std::string_view value) {
    CheckKey(key);
    CheckName(name);
    platform::MutexLock lock(StoreLock());
    std::vector<TSection> sections = Load();
    TSection* section = FindSection(sections, key);
    if (section == nullptr) {
        sections.push_back({std::string(key), {}});
        // push_back may move the sections, so the pointer is taken only after it.
        section = &sections.back();
    }
    // An existing value keeps the spelling of its name from the first write; only its text
    // changes.
    if (TValue* existing = FindValue(*section, name)) {
        existing->Value = value;
    } else {
        section->Values.push_back({std::string(name), std::string(value)});
    }
    Save(sections);
}

bool RegistryValueExists(std::string_view key, std::string_view name) {
    return ReadRegistryValue(key, name).has_value();
}

void DeleteRegistryKey(std::string_view key) {
    CheckKey(key);
    platform::MutexLock lock(StoreLock());
    std::vector<TSection> sections = Load();
    auto removed = std::erase_if(sections, [&](const TSection& section) {
        return platform::SameText(section.Key, key) || IsBelow(section.Key, key);
    });
    if (removed != 0) Save(sections);
}

}  // namespace koralind::script
