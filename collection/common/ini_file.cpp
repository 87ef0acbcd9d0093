/*
 * Reads and edits a settings file as a list of raw text lines. The reading methods load the lines
 * anew and pick out headers and entries with SectionOf and EntryOf, which return views into those
 * lines. WriteString also loads the lines, lets Find locate the place, changes or adds lines there
 * and passes the full list to ReplaceFile, which swaps in a finished temporary file. The object
 * holds just the path, so no call depends on an earlier one.
 */
#include "collection/common/ini_file.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <stdexcept>
#include <vector>

#include "platform/stream.h"
#include "platform/text_compare.h"

namespace koralind::collection {
namespace {

std::string_view Trimmed(std::string_view text) {
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
    // Also drops the "\r" that a CRLF file leaves at the end of a line, since ReadLines splits at
    // "\n" alone.
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t' || text.back() == '\r')) {
        text.remove_suffix(1);
    }
    return text;
}

std::vector<std::string> ReadLines(const std::string& fileName) {
    std::vector<std::string> lines;
    const int fd = ::open(fileName.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return lines;
    std::string text;
    char buffer[4096];
    for (ssize_t got; (got = ::read(fd, buffer, sizeof buffer)) > 0;) text.append(buffer, got);
    ::close(fd);
    std::size_t pos = 0;
    // A final "\n" adds no empty line: "a\nb\n" and "a\nb" both give two lines, while "a\n\nb"
    // gives three.
    while (pos < text.size()) {
        std::size_t end = text.find('\n', pos);
        if (end == std::string::npos) end = text.size();
        lines.emplace_back(text, pos, end - pos);
        pos = end + 1;
    }
    return lines;
}

// The section a header line names; none for any other line.
std::optional<std::string_view> SectionOf(std::string_view line) {
    line = Trimmed(line);
    if (line.size() < 2 || line.front() != '[' || line.back() != ']') return std::nullopt;
    return Trimmed(line.substr(1, line.size() - 2));
}

struct TEntry {
    std::string_view Name;
    std::string_view Value;
};

// Splits at the first "=", so "path = a=b" gives the name "path" and the value "a=b". Both views
// point into the text behind line, which must outlive them.
std::optional<TEntry> EntryOf(std::string_view line) {
    const std::string_view trimmed = Trimmed(line);
    if (trimmed.empty() || trimmed.front() == ';') return std::nullopt;
    const std::size_t eq = trimmed.find('=');
    if (eq == std::string_view::npos) return std::nullopt;
    return TEntry{Trimmed(trimmed.substr(0, eq)), Trimmed(trimmed.substr(eq + 1))};
}

// Positions within the lines: the section's header (none when missing), the entry's line (none
// when missing) and the line after the section's last entry.
struct TPlace {
    std::optional<std::size_t> Header;
    std::optional<std::size_t> Entry;
    std::size_t SectionEnd = 0;
};

// section and name as the file's lines are read: without the blanks around them.
TPlace Find(const std::vector<std::string>& lines, std::string_view section,
            std::string_view name) {
    section = Trimmed(section);
    name = Trimmed(name);
    TPlace place;
    bool inSection = false;
    for (std::size_t i = 0; i < lines.size(); ++i) {
        if (std::optional<std::string_view> header = SectionOf(lines[i])) {
            // The next header ends the search, so of two sections with the same name only the
            // first is looked at.
            if (inSection) break;
            inSection = platform::SameText(*header, section);
            if (inSection) place.Header = i;
            place.SectionEnd = i + 1;
            continue;
        }
        if (!inSection) continue;
        // Blank lines do not move the end, so a new entry lands above the gap before the next
        // section: for "[A]", "x=1", "", "[B]" the end of A is 2. Comment lines do move it.
        if (!Trimmed(lines[i]).empty()) place.SectionEnd = i + 1;
        std::optional<TEntry> entry = EntryOf(lines[i]);
        // The first of several equal names wins; the scan still goes on to settle SectionEnd.
        if (entry && !place.Entry && platform::SameText(entry->Name, name)) place.Entry = i;
    }
    return place;
}

void ReplaceFile(const std::string& fileName, const std::vector<std::string>& lines) {
    std::string text;
    for (const std::string& line : lines) text += line + "\n";
    const std::filesystem::path file = fileName;
    std::error_code ignored;
    // An error here can be ignored because opening the temporary file then fails and reports it.
    if (file.has_parent_path()) std::filesystem::create_directories(file.parent_path(), ignored);
    const auto fail = [&] {
        throw platform::EFCreateError("Cannot write the settings file " + fileName);
    };
    std::string temporary;
    int fd = -1;
    for (int attempt = 0; fd < 0; ++attempt) {
        temporary = fileName + ".tmp" + std::to_string(::getpid()) + "-" + std::to_string(attempt);
        // O_EXCL refuses a name that already exists, so a leftover file is not overwritten; the
        // loop then tries the next number, while an error other than EEXIST ends it at once.
        fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
        if (fd < 0 && (errno != EEXIST || attempt > 100)) fail();
    }
    bool written = ::write(fd, text.data(), text.size()) == static_cast<ssize_t>(text.size());
    // The data is flushed to disk before the rename, so the real name does not come to stand for
    // contents not yet stored.
    written = ::fsync(fd) == 0 && written;
    ::close(fd);
    if (!written || ::rename(temporary.c_str(), fileName.c_str()) != 0) {
        ::unlink(temporary.c_str());
        fail();
    }
}

}  // namespace

TIniFile::TIniFile(std::string_view fileName) {
    // For example, "app.ini" goes to the settings folder, while "./app.ini" stays relative to the
    // working directory.
    if (fileName.find('/') == std::string_view::npos) {
        fileName_ = (std::filesystem::path(ConfigFolder()) / fileName).string();
    } else {
        fileName_ = fileName;
    }
}

std::optional<std::string> TIniFile::ReadValue(std::string_view section,
                                               std::string_view name) const {
    const std::vector<std::string> lines = ReadLines(fileName_);
    const TPlace place = Find(lines, section, name);
    if (!place.Entry) return std::nullopt;
    // EntryOf has a result here, because Find sets Entry only for a line that it has already
    // parsed.
    return std::string(EntryOf(lines[*place.Entry])->Value);
}

std::string TIniFile::ReadString(std::string_view section, std::string_view name,
                                 std::string_view fallback) const {
    std::optional<std::string> value = ReadValue(section, name);
    return value ? *value : std::string(fallback);
}

std::vector<std::pair<std::string, std::string>> TIniFile::ReadSection(
    std::string_view section) const {
    section = Trimmed(section);
    std::vector<std::pair<std::string, std::string>> values;
    bool inSection = false;
    for (const std::string& line : ReadLines(fileName_)) {
        if (std::optional<std::string_view> header = SectionOf(line)) {
            if (inSection) break;
            inSection = platform::SameText(*header, section);
        } else if (std::optional<TEntry> entry = EntryOf(line); inSection && entry) {
            // Repeated names are all kept here, whereas ReadValue gives the first.
            values.emplace_back(entry->Name, entry->Value);
        }
    }
    return values;
}

void TIniFile::WriteString(std::string_view section, std::string_view name,
                           std::string_view value) {
    // Each must stay on its one line and be read back as written (a name starting with ";"
    // would make the line a comment).
    if (section.find_first_of("]\r\n") != std::string_view::npos ||
        name.find_first_of("=[\r\n") != std::string_view::npos ||
        value.find_first_of("\r\n") != std::string_view::npos || Trimmed(name).starts_with(';')) {
        throw std::invalid_argument("Invalid settings entry");
    }
    std::vector<std::string> lines = ReadLines(fileName_);
    const TPlace place = Find(lines, section, name);
    const std::string line = std::string(name) + "=" + std::string(value);
    if (place.Entry) {
        lines[*place.Entry] = line;
    } else if (place.Header) {
        lines.insert(lines.begin() + static_cast<std::ptrdiff_t>(place.SectionEnd), line);
    } else {
        // A blank line sets the new section apart, unless the file is empty or already ends in
        // one.
        if (!lines.empty() && !Trimmed(lines.back()).empty()) lines.emplace_back();
        lines.push_back("[" + std::string(section) + "]");
        lines.push_back(line);
    }
    ReplaceFile(fileName_, lines);
}

std::string ConfigFolder() {
    std::filesystem::path folder;
    // An empty XDG_CONFIG_HOME counts as unset.
    if (const char* config = std::getenv("XDG_CONFIG_HOME"); config != nullptr && *config != '\0') {
        folder = config;
    } else if (const char* home = std::getenv("HOME"); home != nullptr) {
        folder = std::filesystem::path(home) / ".config";
    }
    return (folder / "koralind").string();
}

}  // namespace koralind::collection
