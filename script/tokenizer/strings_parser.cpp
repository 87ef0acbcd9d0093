/*
 * Feeds the base tokenizer one line at a time from a list of strings. The current line is copied
 * into lineText_, and the source pointers point into that copy, so whatever changes the line must
 * go through UpdateLinePtr. NextToken turns the end of a line into a step to the next one, leaving
 * the parser state as it is, which carries open comments and strings across.
 */
#include "script/tokenizer/strings_parser.h"

#include "platform/class_info_builder.h"

namespace koralind::script::tokenizer {

TStringsParser::TStringsParser(platform::TComponent* owner) : TCustomQXParser(owner) {}

const platform::TClassInfo& TStringsParser::StaticClassInfo() {
    static const platform::TClassInfo info =
        platform::TClassInfoBuilder<TStringsParser>("TStringsParser",
                                                    &TCustomQXParser::StaticClassInfo())
            .Build();
    return info;
}

const std::vector<std::string>& TStringsParser::CheckedStrings() {
    if (strings_ == nullptr) Error(SErrStringsNotSet);
    return *strings_;
}

void TStringsParser::SetStrings(const std::vector<std::string>* lines) {
    // The same list again is no reset, even if its lines have changed; that takes ResetParser.
    if (lines == strings_) return;
    strings_ = lines;
    if (strings_ != nullptr) {
        ResetParser();
    } else {
        lineText_.clear();
        linePtr_ = tokenPtr_ = sourcePtr_ = lineText_.c_str();
        token_ = tokNone;
    }
}

void TStringsParser::SetStringsCopy(std::vector<std::string> lines) {
    // Each copy has its own heap block, so its address stays valid when ownedStrings_ grows.
    // Earlier copies are kept too.
    ownedStrings_.push_back(std::make_unique<std::vector<std::string>>(std::move(lines)));
    SetStrings(ownedStrings_.back().get());
}

void TStringsParser::ResetParser() {
    CheckedStrings();
    linePos_ = 0;
    UpdateLinePtr();
    parserState_ = psNormal;
    token_ = tokNone;
}

void TStringsParser::SetLinePos(std::int32_t value) {
    const std::vector<std::string>& lines = CheckedStrings();
    // An unchanged line keeps its reading position and token. Otherwise the move leaves
    // parserState_ alone, so a caller that jumps must see to the state itself.
    if (value == linePos_ && value >= 0 && static_cast<std::size_t>(value) < lines.size() &&
        lines[value] == lineText_) {
        return;
    }
    linePos_ = value;
    UpdateLinePtr();
}

void TStringsParser::UpdateLinePtr() {
    const std::vector<std::string>& lines = CheckedStrings();
    if (linePos_ >= 0 && static_cast<std::size_t>(linePos_) < lines.size()) {
        lineText_ = lines[linePos_];
    } else {
        lineText_.clear();
    }
    // Assigning lineText_ may move its buffer, so all three pointers are set anew; pointers to
    // earlier token text are dead from here on.
    linePtr_ = tokenPtr_ = sourcePtr_ = lineText_.c_str();
    token_ = tokNone;
}

int TStringsParser::NextToken() {
    const std::vector<std::string>& lines = CheckedStrings();
    for (;;) {
        const int result = SimpleNextToken();
        if (result != tokEOF) return result;
        // After the last line linePos_ equals the number of lines, 2 for two lines, and stays
        // there however often this is called.
        if (linePos_ < 0 || static_cast<std::size_t>(linePos_) >= lines.size()) return tokEOF;
        ++linePos_;
        UpdateLinePtr();
    }
}

}  // namespace koralind::script::tokenizer
