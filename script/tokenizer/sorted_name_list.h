#pragma once

#include <initializer_list>
#include <string>
#include <string_view>
#include <vector>

namespace koralind::script::tokenizer {

// A sorted list of names compared without regard to case ("a".."z"), each name once: the defined
// symbols and directive names of a module reader.
class TSortedNameList {
public:
    TSortedNameList() = default;
    TSortedNameList(std::initializer_list<std::string> names);

    // The position of name, or -1.
    int IndexOf(std::string_view name) const;
    bool Contains(std::string_view name) const { return IndexOf(name) >= 0; }
    // A name already present stays once, in its first spelling.
    void Add(std::string_view name);
    void Remove(std::string_view name);
    void Clear() { names_.clear(); }

    const std::vector<std::string>& Items() const { return names_; }
    std::size_t Count() const { return names_.size(); }

private:
    std::vector<std::string> names_;
};

}  // namespace koralind::script::tokenizer
