#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/object.h"

namespace koralind::script {

// The string list scripts create with TStringList.Create: lines of text, kept in the order added
// or, while Sorted, in order without regard to case. Lookups ignore case, as Delphi authors expect.
class TStringList : public platform::TObject {
public:
    static const platform::TClassInfo& StaticClassInfo();
    const platform::TClassInfo& ClassInfo() const override { return StaticClassInfo(); }

    // The index of the new line; a sorted list inserts it in its place.
    std::int32_t Add(std::string line);
    std::int32_t Count() const { return static_cast<std::int32_t>(lines_.size()); }
    // Raise EScriptError "List index out of bounds (<index>)" outside 0..Count-1.
    const std::string& Get(std::int32_t index) const;
    void Put(std::int32_t index, std::string line);
    // -1 when no line equals text (without regard to case).
    std::int32_t IndexOf(std::string_view text) const;

    bool Sorted() const { return sorted_; }
    void SetSorted(bool sorted);

    // Every line followed by a line feed; reading it back takes LF, CR LF and CR as line ends.
    std::string Text() const;
    void SetText(std::string_view text);

    // Raise the platform's file errors ("Cannot open file ...", "Cannot create file ...").
    void LoadFromFile(const std::string& fileName);
    void SaveToFile(const std::string& fileName) const;

private:
    void CheckIndex(std::int32_t index) const;
    void Sort();

    std::vector<std::string> lines_;
    bool sorted_ = false;
};

}  // namespace koralind::script
