/*
 * Keeps lines of text in one vector whose order depends on sorted_. Add, Put, SetText and
 * SetSorted each restore the order themselves, so new code must not change lines_ past them.
 * Loading and saving files go through SetText and Text, which fix how line ends are read and
 * written.
 */
#include "script/bindings/string_list.h"

#include <algorithm>

#include "platform/class_info_builder.h"
#include "platform/file_stream.h"
#include "platform/text_compare.h"
#include "script/script_error.h"

namespace koralind::script {

namespace {

bool LessText(const std::string& a, const std::string& b) {
    return platform::CompareText(a, b) < 0;
}

}  // namespace

const platform::TClassInfo& TStringList::StaticClassInfo() {
    static const platform::TClassInfo info =
        platform::TClassInfoBuilder<TStringList>("TStringList",
                                                 &platform::TObject::StaticClassInfo())
            .Build();
    return info;
}

// In a sorted list upper_bound puts a line after those equal to it: adding "A" to "a", "C" returns
// 1.
std::int32_t TStringList::Add(std::string line) {
    if (!sorted_) {
        lines_.push_back(std::move(line));
        return Count() - 1;
    }
    const auto place = std::upper_bound(lines_.begin(), lines_.end(), line, LessText);
    const auto index = static_cast<std::int32_t>(place - lines_.begin());
    lines_.insert(place, std::move(line));
    return index;
}

void TStringList::CheckIndex(std::int32_t index) const {
    if (index < 0 || index >= Count()) {
        throw EScriptError("List index out of bounds (" + std::to_string(index) + ")");
    }
}

const std::string& TStringList::Get(std::int32_t index) const {
    CheckIndex(index);
    return lines_[static_cast<std::size_t>(index)];
}

// In a sorted list the line may end at another index: putting "d" at 0 in "a", "b", "c" gives "b",
// "c", "d".
void TStringList::Put(std::int32_t index, std::string line) {
    CheckIndex(index);
    // A sorted list keeps its order: the changed line moves to its place.
    if (sorted_) {
        lines_.erase(lines_.begin() + index);
        Add(std::move(line));
        return;
    }
    lines_[static_cast<std::size_t>(index)] = std::move(line);
}

// Scans from the front even when sorted, so the first of several equal lines is found.
std::int32_t TStringList::IndexOf(std::string_view text) const {
    for (std::size_t i = 0; i < lines_.size(); ++i) {
        if (platform::SameText(lines_[i], text)) return static_cast<std::int32_t>(i);
    }
    return -1;
}

void TStringList::Sort() {
    std::stable_sort(lines_.begin(), lines_.end(), LessText);
}

// Sorts only on the change from unsorted; switching off leaves the lines where they are.
void TStringList::SetSorted(bool sorted) {
    if (sorted && !sorted_) Sort();
    sorted_ = sorted;
}

std::string TStringList::Text() const {
    std::string text;
    for (const std::string& line : lines_) {
        text += line;
        text += '\n';
    }
    return text;
}

void TStringList::SetText(std::string_view text) {
    lines_.clear();
    std::size_t start = 0;
    while (start < text.size()) {
        const std::size_t end = text.find_first_of("\r\n", start);
        if (end == std::string_view::npos) {
            lines_.emplace_back(text.substr(start));
            break;
        }
        lines_.emplace_back(text.substr(start, end - start));
        start = end + 1;
        // Skips the LF of a CR LF pair, which would otherwise add an empty line. "a\r\n\r\nb"
        // gives "a", "", "b", while a line end at the very end of the text adds no line.
        if (text[end] == '\r' && start < text.size() && text[start] == '\n') ++start;
    }
    if (sorted_) Sort();
}

// Reads the whole file before SetText clears the lines, so an exception while opening or reading
// leaves the list as it was.
void TStringList::LoadFromFile(const std::string& fileName) {
    platform::TFileStream file(fileName, platform::fmOpenRead | platform::fmShareDenyWrite);
    std::string content(file.Size(), '\0');
    file.ReadBuffer(content.data(), content.size());
    SetText(content);
}

// Writes LF ends whatever the loaded file used, and ends the last line too.
void TStringList::SaveToFile(const std::string& fileName) const {
    platform::TFileStream file(fileName, platform::fmCreate);
    const std::string content = Text();
    file.WriteBuffer(content.data(), content.size());
}

}  // namespace koralind::script
