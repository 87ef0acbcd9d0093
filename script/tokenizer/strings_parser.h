#pragma once

#include <memory>
#include <string>
#include <vector>

#include "script/tokenizer/custom_parser.h"

namespace koralind::script::tokenizer {

// A tokenizer over a list of lines, read one line at a time. The parser state carries over from
// one line to the next, so a comment or long string opened on one line continues on the next
// and comes back in pieces, one token per line. Every language tokenizer derives from it.
class TStringsParser : public TCustomQXParser {
public:
    explicit TStringsParser(platform::TComponent* owner);

    static const platform::TClassInfo& StaticClassInfo();
    const platform::TClassInfo& ClassInfo() const override { return StaticClassInfo(); }

    // The lines (not owned; they must outlive their use here). A different list resets the
    // tokenizer to the start of its first line.
    const std::vector<std::string>* Strings() const { return strings_; }
    void SetStrings(const std::vector<std::string>* lines);
    // SetStrings on lines the tokenizer keeps for its life.
    void SetStringsCopy(std::vector<std::string> lines);
    // Line 0, at its start, psNormal, no token.
    void ResetParser();

    // Moves to the start of line n, unless n is the current line and its text is unchanged.
    void SetLinePos(std::int32_t value) override;
    // The current line's text (empty beyond the last line) becomes the source.
    void UpdateLinePtr() override;
    // Crosses line ends; tokEOF after the last line.
    int NextToken() override;

private:
    const std::vector<std::string>& CheckedStrings();

    const std::vector<std::string>* strings_ = nullptr;
    std::vector<std::unique_ptr<std::vector<std::string>>> ownedStrings_;
    // A copy of the current line: the source pointers point into it.
    std::string lineText_;
};

}  // namespace koralind::script::tokenizer
