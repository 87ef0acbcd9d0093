// libFuzzer harness of the settings files (INI): a damaged or hand-edited file is read as the
// program's settings, the online settings and the chart's colour schemes read it, and then one
// entry is written into it. Nothing here is expected to raise but the refusal of an entry that
// cannot stay on its line (std::invalid_argument); a crash, a sanitizer report or another
// exception is a fault, and so is a written entry that does not read back, or a write that
// changes what another section holds.
//
// Input: the first line is the entry to write, "section|name|value"; the rest is the file.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "collection/common/ini_file.h"
#include "platform/text_compare.h"
#include "tests/engine/io/file_test_support.h"

namespace {

using koralind::collection::TIniFile;

const koralind::engine::test::ScratchFolder& Folder() {
    static const auto* folder = new koralind::engine::test::ScratchFolder;
    return *folder;
}

bool IsBlank(char c) {
    return c == ' ' || c == '\t';
}

// Names are compared without the blanks around them (and a line's CR).
std::string_view Unblanked(std::string_view text) {
    while (!text.empty() && IsBlank(text.front())) text.remove_prefix(1);
    while (!text.empty() && (IsBlank(text.back()) || text.back() == '\r')) text.remove_suffix(1);
    return text;
}

// A name as the program writes them: letters, digits and a few marks, no blank at either end.
bool IsPlainName(std::string_view name) {
    return !name.empty() && std::all_of(name.begin(), name.end(), [](char c) {
        return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
               c == '_' || c == '.' || c == '-';
    });
}

// The sections a check compares: those the program reads and those the file's own lines name.
std::vector<std::string> SectionsToCompare(std::string_view file) {
    std::vector<std::string> sections = {"Online", "Settings", "Scheme1", "Form1"};
    for (std::size_t at = 0; at < file.size() && sections.size() < 16;) {
        std::size_t end = file.find('\n', at);
        if (end == std::string_view::npos) end = file.size();
        const std::string_view line = file.substr(at, end - at);
        const std::size_t open = line.find('['), close = line.rfind(']');
        if (open != std::string_view::npos && close != std::string_view::npos && open < close)
            sections.emplace_back(line.substr(open + 1, close - open - 1));
        at = end + 1;
    }
    return sections;
}

std::vector<std::string_view> Split(std::string_view text, char separator, std::size_t parts) {
    std::vector<std::string_view> split;
    while (split.size() + 1 < parts) {
        const std::size_t at = text.find(separator);
        if (at == std::string_view::npos) break;
        split.push_back(text.substr(0, at));
        text.remove_prefix(at + 1);
    }
    split.push_back(text);
    return split;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view input(reinterpret_cast<const char*>(data), size);
    const std::size_t lineEnd = input.find('\n');
    if (lineEnd == std::string_view::npos) return 0;
    const std::vector<std::string_view> entry = Split(input.substr(0, lineEnd), '|', 3);
    if (entry.size() != 3) return 0;
    const std::string_view section = entry[0], name = entry[1], value = entry[2];
    const std::string_view file = input.substr(lineEnd + 1);

    const std::string path = Folder() / "koralind.INI";
    koralind::engine::test::WriteWholeFile(path, std::string(file));
    TIniFile ini(path);
    const std::vector<std::string> sections = SectionsToCompare(file);
    std::vector<std::vector<std::pair<std::string, std::string>>> before;
    for (const std::string& other : sections) {
        before.push_back(ini.ReadSection(other));
        // Every name the section lists is found by itself.
        for (const auto& listed : before.back()) {
            if (!ini.ReadValue(other, listed.first)) std::abort();
        }
    }
    try {
        ini.WriteString(section, name, value);
    } catch (const std::invalid_argument&) {
        return 0;
    }
    if (IsPlainName(Unblanked(section)) && IsPlainName(Unblanked(name)) && (value.empty() ||
        (!IsBlank(value.front()) && !IsBlank(value.back()))) &&
        ini.ReadValue(section, name) != value)
        std::abort();
    for (std::size_t i = 0; i < sections.size(); ++i) {
        if (koralind::platform::SameText(Unblanked(sections[i]), Unblanked(section))) continue;
        if (ini.ReadSection(sections[i]) != before[i]) std::abort();
    }
    return 0;
}
