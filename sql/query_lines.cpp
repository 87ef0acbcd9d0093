/*
 * Keeps a text as separate lines and reports edits through OnChange. Each editing method alters
 * lines_ first and then calls Changed, so the handler reads the new content. Inside a
 * BeginUpdate/EndUpdate block Changed only sets a flag, which the closing EndUpdate turns into a
 * call.
 */
#include "sql/query_lines.h"

#include "platform/class_info_builder.h"
#include "platform/db/database_error.h"

namespace koralind::sql {

const platform::TClassInfo& TQueryLines::StaticClassInfo() {
    using L = TQueryLines;
    static const platform::TClassInfo info =
        platform::TClassInfoBuilder<L>("TStrings", &TPersistent::StaticClassInfo())
            .String("Text", &L::Text,
                    [](L& lines, const std::string& text) { lines.SetText(text); })
            .Build();
    return info;
}

void TQueryLines::Changed() {
    if (updateCount_ > 0) {
        changedWhileUpdating_ = true;
        return;
    }
    if (OnChange) OnChange();
}

void TQueryLines::EndUpdate() {
    // A surplus EndUpdate leaves the count at zero. With two nested blocks the count goes 2, 1, 0
    // and only the last step reports.
    if (updateCount_ > 0 && --updateCount_ == 0 && changedWhileUpdating_) {
        // Cleared before the handler runs; left set, an empty update block inside the handler
        // would report again.
        changedWhileUpdating_ = false;
        Changed();
    }
}

void TQueryLines::SetStrings(std::size_t index, const std::string& line) {
    lines_.at(index) = line;
    Changed();
}

void TQueryLines::Add(const std::string& line) {
    lines_.push_back(line);
    Changed();
}

void TQueryLines::Insert(std::size_t index, const std::string& line) {
    // An index equal to the count is accepted and appends.
    if (index > lines_.size()) platform::db::DatabaseError("List index out of bounds");
    lines_.insert(lines_.begin() + static_cast<std::ptrdiff_t>(index), line);
    Changed();
}

void TQueryLines::Delete(std::size_t index) {
    if (index >= lines_.size()) platform::db::DatabaseError("List index out of bounds");
    lines_.erase(lines_.begin() + static_cast<std::ptrdiff_t>(index));
    Changed();
}

void TQueryLines::Clear() {
    if (lines_.empty()) return;
    lines_.clear();
    Changed();
}

std::string TQueryLines::Text() const {
    std::string text;
    for (std::size_t i = 0; i < lines_.size(); ++i) {
        if (i > 0) text += '\n';
        text += lines_[i];
    }
    return text;
}

// A final line break adds no empty line, but inner ones do: "a\n\nb\n" gives "a", "" and "b". The
// handler is told even when the text is the same.
void TQueryLines::SetText(std::string_view text) {
    std::vector<std::string> lines;
    std::size_t start = 0;
    while (start < text.size()) {
        std::size_t end = text.find_first_of("\r\n", start);
        if (end == std::string_view::npos) end = text.size();
        lines.emplace_back(text.substr(start, end - start));
        // Steps over the LF of a CR LF pair, which would otherwise yield an extra empty line.
        if (end < text.size() && text[end] == '\r' && end + 1 < text.size() &&
            text[end + 1] == '\n')
            ++end;
        start = end + 1;
    }
    lines_ = std::move(lines);
    Changed();
}

void TQueryLines::Assign(const platform::TPersistent& source) {
    if (const auto* lines = dynamic_cast<const TQueryLines*>(&source)) {
        if (lines != this) {
            lines_ = lines->lines_;
            Changed();
        }
        return;
    }
    TPersistent::Assign(source);
}

}  // namespace koralind::sql
