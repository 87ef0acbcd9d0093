// The tokenizer of the expression language and of the whole SQL dialect.

#include <algorithm>

#include "engine/base/engine_error.h"
#include "engine/base/string_helpers.h"
#include "engine/expr/expression_parser.h"
#include "platform/utf8.h"

namespace koralind::engine {

namespace {

// Numbers in expression text always take "." as their decimal point: with a language whose
// separator is ",", "x IN (1,2)" would otherwise read as the one number 1.2.
constexpr unsigned char kDecimalPoint = '.';

// Zero is left out on purpose: At answers 0 past the end of the text, and counting that as blank
// would keep BlanksEnd running forever. Control characters such as tabs and line breaks count as
// blanks.
bool IsBlank(unsigned char c) {
    return c >= 1 && c <= 32;
}
bool IsDigitChar(unsigned char c) {
    return c >= '0' && c <= '9';
}
bool IsExponent(unsigned char c) {
    return c == 'E' || c == 'e';
}

}  // namespace

// Folds the letters a to z alone; other bytes, including those of multi-byte characters, must
// match exactly. Lengths must agree as well, so "SUM" does not match "SUMS".
bool SameKeyword(std::string_view a, std::string_view b) {
    return std::equal(a.begin(), a.end(), b.begin(), b.end(), [](char x, char y) {
        auto upper = [](unsigned char c) { return c >= 'a' && c <= 'z' ? c - 32 : c; };
        return upper(static_cast<unsigned char>(x)) == upper(static_cast<unsigned char>(y));
    });
}

void RaiseExpressionError(std::uint16_t code, std::string_view table, std::string_view message) {
    RaiseEngineError(code, table, {}, {}, platform::Utf8Prefix(message, kMaxContextText));
}

TExpressionParser::TExpressionParser(TSubQueryOwner* owner) : owner_(owner) {}

// SourceName is appended directly, which is why the messages passed in end with " in ".
void TExpressionParser::Fail(std::string_view message) const {
    RaiseExpressionError(ErrorCode, TableName, std::string(message) + SourceName);
}

// The closing quote is added here, so the message must end with the opening one.
void TExpressionParser::FailFound(std::string_view message) const {
    Fail(std::string(message) + TokenText() + "' in ");
}

// hasText_ is kept apart from text_, so that an empty expression that was set can be told from
// none at all.
void TExpressionParser::Clear() {
    text_.clear();
    hasText_ = false;
    position_ = tokenStart_ = quotedEnd_ = markedStart_ = previousEnd_ = 0;
    tokenKind_ = tkEnd;
}

// The text ends at its first zero byte, which At could not tell from the end. Clear empties text_
// first, so the argument must not be a view into it.
void TExpressionParser::SetExpression(std::string_view text) {
    Clear();
    text_.assign(text.substr(0, text.find('\0')));
    hasText_ = true;
}

// Answering 0 past the end lets the scanners look one character ahead without checking the length.
unsigned char TExpressionParser::At(std::size_t position) const {
    return position < text_.size() ? static_cast<unsigned char>(text_[position]) : 0;
}

std::size_t TExpressionParser::BlanksEnd(std::size_t from) const {
    while (IsBlank(At(from))) ++from;
    return from;
}

void TExpressionParser::SkipBlanks() {
    position_ = BlanksEnd(position_);
}

// Only one comment is skipped before a token; a second one directly after it reads as "/" "*".
void TExpressionParser::SkipComment() {
    if (At(position_) != '/' || At(position_ + 1) != '*') return;
    const std::size_t end = text_.find("*/", position_ + 2);
    if (end == std::string::npos) Fail("Missing ending comment slash and asterisk in ");
    position_ = end + 2;
}

void TExpressionParser::ScanQuoted(unsigned char quote) {
    std::size_t p = tokenStart_ + 1;
    for (;;) {
        const unsigned char c = At(p);
        // The loop relies on Fail not returning, as it has no other way out at the end of the
        // text.
        if (c == 0) {
            const char* which =
                quote == '\'' ? "Missing single quote after '" : "Missing double quote after '";
            Fail(std::string(which) +
                 platform::Utf8Prefix(std::string_view(text_).substr(tokenStart_ + 1),
                                      kMaxContextText) +
                 "' in ");
        }
        if (c == quote) {
            // A quote followed by the same quote is content. In 'it''s' the pair at offsets 3 and
            // 4 is stepped over, and the quote at 6 ends the token with quotedEnd_ at 7. The other
            // kind of quote is plain text.
            if (At(p + 1) != quote) break;
            ++p;  // a doubled quote stays inside the token
        }
        ++p;
    }
    quotedEnd_ = p + 1;
    position_ = quotedEnd_;
    tokenKind_ = tkString;
}

void TExpressionParser::ScanBracketed() {
    // The first right bracket closes the name; unlike a quote, it cannot be doubled to stay
    // inside.
    const std::size_t close = text_.find(']', tokenStart_ + 1);
    if (close == std::string::npos) {
        Fail(
            "Missing right bracket after '" +
            platform::Utf8Prefix(std::string_view(text_).substr(tokenStart_ + 1), kMaxContextText) +
            "' in ");
    }
    quotedEnd_ = close + 1;
    position_ = quotedEnd_;
    tokenKind_ = tkBracketed;
}

// Digits, then (a float) any of digits, exponent letters, signs directly after an exponent
// letter and decimal points; "12+3" is three tokens, "1.2.3" one that the conversion refuses.
void TExpressionParser::ScanNumber() {
    tokenKind_ = tkInteger;
    while (IsDigitChar(At(position_))) ++position_;
    for (;;) {
        const unsigned char c = At(position_);
        const bool sign = c == '+' || c == '-';
        // A sign belongs to the number just after an exponent letter: "1E-5" is one token. Looking
        // back one character is possible because NextToken comes here with a digit, which the
        // first loop has consumed.
        if (sign && !IsExponent(At(position_ - 1))) break;
        if (!IsDigitChar(c) && !IsExponent(c) && !sign && c != kDecimalPoint) break;
        tokenKind_ = tkFloat;
        ++position_;
    }
}

// A number that starts with the decimal point; a second decimal point ends it.
void TExpressionParser::ScanFraction() {
    tokenKind_ = tkFloat;
    ++position_;
    for (;;) {
        const unsigned char c = At(position_);
        const bool sign = (c == '+' || c == '-') && IsExponent(At(position_ - 1));
        // The decimal point is missing from the accepted characters, so ".5.2" reads as ".5" and
        // then ".2".
        if (!IsDigitChar(c) && !IsExponent(c) && !sign) break;
        ++position_;
    }
}

std::uint8_t TExpressionParser::NextToken() {
    // Records where the preceding token ended, before blanks and comments are skipped, so that
    // MarkedText can leave them out.
    previousEnd_ = position_;
    SkipBlanks();
    SkipComment();
    SkipBlanks();
    tokenStart_ = position_;
    const unsigned char c = At(position_);
    // The position does not move at the end of the text, so further calls keep returning tkEnd.
    if (c == 0) {
        tokenKind_ = tkEnd;
    } else if (IsIdentStartChar(static_cast<char>(c))) {
        while (IsIdentChar(static_cast<char>(At(position_)))) ++position_;
        tokenKind_ = tkSymbol;
    } else if (c == '#') {
        // The digits are optional: a "#" with none after it still yields tkCharCode.
        ++position_;
        while (IsDigitChar(At(position_))) ++position_;
        tokenKind_ = tkCharCode;
    } else if (c == '\'' || c == '"') {
        ScanQuoted(c);
    } else if (c == '[') {
        ScanBracketed();
    } else if (IsDigitChar(c)) {
        ScanNumber();
    } else if (c == kDecimalPoint && IsDigitChar(At(position_ + 1))) {
        ScanFraction();
    } else {
        ++position_;
        // Other characters are tokens of their own, with the character code as the kind: "("
        // returns '('. The tk constants therefore have to differ from such codes.
        tokenKind_ = c;
    }
    return tokenKind_;
}

// Only a quoted token can hold a quote: any other is its text as it stands.
std::string TExpressionParser::TokenText() const {
    if (tokenKind_ == tkString || tokenKind_ == tkBracketed) {
        // Takes off the delimiters at both ends: 'it''s' is 7 characters long and leaves the 5 of
        // it''s. The length limit applies before the quotes collapse, so a doubled quote counts as
        // two.
        const std::string_view raw =
            std::string_view(text_).substr(tokenStart_ + 1, quotedEnd_ - tokenStart_ - 2);
        return CollapseQuotes(platform::Utf8Prefix(raw, kMaxContextText));
    }
    // substr throws when the start lies beyond the text, hence the min. At tkEnd the length is 0
    // and the result is empty.
    const std::string_view raw = std::string_view(text_).substr(std::min(tokenStart_, text_.size()),
                                                                position_ - tokenStart_);
    return platform::Utf8Prefix(raw, kMaxContextText);
}

// Lets a caller read ahead and come back. The mark and the text are not part of the state, so it
// is valid just for the text it was taken from.
TExpressionParser::TTokenState TExpressionParser::SaveTokenState() const {
    return {position_, tokenStart_, tokenKind_, quotedEnd_, previousEnd_};
}

void TExpressionParser::RestoreTokenState(const TTokenState& state) {
    position_ = state.Position;
    tokenStart_ = state.TokenStart;
    tokenKind_ = state.TokenKind;
    quotedEnd_ = state.QuotedEnd;
    previousEnd_ = state.PreviousEnd;
}

// Quoted and bracketed names are not symbols, so [select] does not pass for the keyword. The
// comparison reads text_ directly and is not subject to the limit of TokenText.
bool TExpressionParser::TokenIs(std::string_view keyword) const {
    if (tokenKind_ != tkSymbol) return false;
    return SameKeyword(std::string_view(text_).substr(tokenStart_, position_ - tokenStart_),
                       keyword);
}

std::string TExpressionParser::MarkedText() const {
    // The span stops before the current token. With the mark at 0 in "a + b FROM" and FROM as the
    // current token, previousEnd_ is 5 and the result is "a + b". If no token was passed since the
    // mark, the result is empty.
    if (previousEnd_ <= markedStart_) return {};
    const std::string_view span =
        std::string_view(text_).substr(markedStart_, previousEnd_ - markedStart_);
    return RemoveLineBreaks(platform::Utf8Prefix(span, kMaxContextText));
}

}  // namespace koralind::engine
