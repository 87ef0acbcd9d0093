#pragma once

#include <optional>
#include <string>

#include "script/tokenizer/custom_parser.h"
#include "script/tokenizer/sorted_name_list.h"

namespace koralind::script::tokenizer {

// A Pascal-syntax reader of one whole text (set with SetLinePtr) with conditional directives:
// {$DEFINE X}, {$UNDEF X}, {$IFDEF X}, {$IFNDEF X}, {$IFOPT X+}, {$ELSE}, {$ENDIF}, and the
// include and resource directives {$I name}, {$INCLUDE name}, {$R name}, {$RESOURCE name}, whose
// files a derived reader handles (ParseIncludeFile). Tokens of a skipped region are dropped;
// every directive is itself returned as a tokComment.
//
// Conditional state: IfDefLevel is the innermost open conditional (-1: none, at most
// MaxIfDefLevel - 1); bit n of SkipFlag is set while level n is skipped. A level inside a
// skipped one is skipped whatever its own condition. Both are part of every saved position, so
// a look-ahead over a directive is undone with it; Defines is not.
class TModuleParser : public TCustomQXParser {
public:
    explicit TModuleParser(platform::TComponent* owner = nullptr);

    static const platform::TClassInfo& StaticClassInfo();
    const platform::TClassInfo& ClassInfo() const override { return StaticClassInfo(); }

    // Defined symbols; WIN32 and VER130 to begin with.
    TSortedNameList& Defines() { return defines_; }
    // The 11 directive names, in the order of the IDD_ constants.
    const TSortedNameList& Directives() const { return directives_; }
    // Symbols that {$DEFINE} must not add.
    TSortedNameList& IgnoreDefines() { return ignoreDefines_; }
    // Whether tokens at nesting level level are skipped.
    bool IsLevelSkipped(std::int32_t level) const;
    void SetLevelSkipped(std::int32_t level, bool skipped);

    // Drops the tokens of skipped regions.
    int NextToken() override;
    // The brace comment, acting on the directive it holds.
    int ParseComment() override;
    // A tokString token decoded to its value: 'it''s' gives it's, 'a'#13#10'b' the four
    // characters, #$41 and #65 both "A". Other tokens: their text.
    std::string TokenString() override;
    // Called for {$I name} / {$INCLUDE name} (isInclude) and {$R name} / {$RESOURCE name}
    // outside skipped regions; nothing here.
    virtual void ParseIncludeFile(const std::string& name, bool isInclude);

private:
    struct IncludeRequest {
        std::string name;
        bool isInclude;
    };

    std::optional<IncludeRequest> ActOnDirective(int directive);

    TSortedNameList defines_;
    TSortedNameList directives_;
    TSortedNameList ignoreDefines_;
};

// The value of a Pascal string literal with its character codes.
std::string DecodePascalString(std::string_view literal);

}  // namespace koralind::script::tokenizer
