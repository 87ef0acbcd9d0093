#pragma once

#include <cstddef>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/persistent.h"

namespace koralind::sql {

// The lines of a query's SQL text or script. Every change tells OnChange once; changes made
// between BeginUpdate and EndUpdate tell it once, at the outermost EndUpdate.
class TQueryLines : public platform::TPersistent {
public:
    TQueryLines() = default;
    TQueryLines(const TQueryLines&) = delete;
    TQueryLines& operator=(const TQueryLines&) = delete;

    static const platform::TClassInfo& StaticClassInfo();
    const platform::TClassInfo& ClassInfo() const override { return StaticClassInfo(); }

    std::size_t Count() const { return lines_.size(); }
    const std::string& Strings(std::size_t index) const { return lines_.at(index); }
    void SetStrings(std::size_t index, const std::string& line);
    void Add(const std::string& line);
    void Insert(std::size_t index, const std::string& line);
    void Delete(std::size_t index);
    void Clear();
    // The lines joined by "\n". Setting splits at CR LF, LF or CR.
    std::string Text() const;
    void SetText(std::string_view text);

    void BeginUpdate() { ++updateCount_; }
    void EndUpdate();

    void Assign(const platform::TPersistent& source) override;

    std::function<void()> OnChange;

private:
    void Changed();

    std::vector<std::string> lines_;
    int updateCount_ = 0;
    bool changedWhileUpdating_ = false;
};

}  // namespace koralind::sql
