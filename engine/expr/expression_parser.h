#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "engine/base/engine_error_codes.h"
#include "engine/expr/exp_token.h"
#include "engine/expr/exp_token_stack.h"

namespace koralind::engine {

// Hangs a parsed subtree into one of parent's operand slots; the parent's tree owns it from then.
inline void AttachOperand(TExpToken& parent, TExpToken*& slot, ExpressionPtr child) {
    slot = child.release();
    slot->Parent = &parent;
}

class TConstantList;
class TSubQueryOwner;

// Token kinds of the tokenizer. Any other value is the code of a one-character token.
enum ExpTokenKind : std::uint8_t {
    tkEnd = 0,
    tkSymbol = 1,     // identifier or keyword
    tkBracketed = 2,  // [name]
    tkString = 3,     // 'text' or "text"
    tkCharCode = 4,   // #65
    tkInteger = 5,
    tkFloat = 6,
};

// What a grammar may hold beyond the plain expression; passed down to every level.
enum ExpParseFlag : std::uint8_t {
    pfAggregates = 1,          // SUM, AVG, MIN, MAX, COUNT
    pfAllColumns = 2,          // "*", alone or after a correlation name
    pfExtendedPredicates = 4,  // LIKE, BETWEEN, IN, IS NULL and their NOT forms
    pfParameters = 8,          // "?"
    pfSubSelects = 16,         // IN (SELECT ...)
};

// Filters parse with this set only.
inline constexpr std::uint8_t kFilterParseFlags = pfExtendedPredicates;
inline constexpr std::string_view kFilterSourceName = "filter expression";

// Turns expression text into a tree of pooled nodes, and tokenizes the whole SQL dialect for the
// SQL layer. Only the syntax decides types here (constants, fixed-type functions); the checker
// resolves columns and the rest. Every parse error raises engine error ErrorCode with TableName
// and a message ending in the clause SourceName; the nodes built so far go back to the pool.
class TExpressionParser {
public:
    // owner parses sub-selects (the SQL statement); a filter's parser has none.
    explicit TExpressionParser(TSubQueryOwner* owner = nullptr);
    ~TExpressionParser() = default;
    TExpressionParser(const TExpressionParser&) = delete;
    TExpressionParser& operator=(const TExpressionParser&) = delete;

    std::uint16_t ErrorCode = errSql;
    std::string TableName;
    std::string SourceName;

    void Clear();
    // Holds its own copy of text (up to its first zero byte); NextToken reads the first token.
    void SetExpression(std::string_view text);
    std::uint8_t NextToken();
    // The current token without delimiters, cut to 255 bytes, runs of quotes collapsed.
    std::string TokenText() const;
    // True for a bare word equal to keyword (letter case ignored); never for quoted names.
    bool TokenIs(std::string_view keyword) const;
    bool TokenKindIs(std::uint8_t kind) const { return tokenKind_ == kind; }
    std::uint8_t TokenKind() const { return tokenKind_; }
    // Offset of the current token in the text.
    std::int32_t TokenPosition() const { return static_cast<std::int32_t>(tokenStart_); }
    void MarkStart() { markedStart_ = tokenStart_; }
    // From the marked token up to the end of the previous one, cut to 255 bytes, without line
    // breaks.
    std::string MarkedText() const;

    // Each level parses from the current token and stops at the first token that cannot
    // continue it; the caller decides what may follow.
    ExpressionPtr ParseExpression(std::uint8_t flags);
    ExpressionPtr ParseAnd(std::uint8_t flags);
    ExpressionPtr ParseNot(std::uint8_t flags);
    ExpressionPtr ParseComparison(std::uint8_t flags);
    ExpressionPtr ParseAdditive(std::uint8_t flags);
    ExpressionPtr ParseMultiplicative(std::uint8_t flags);
    ExpressionPtr ParseUnary(std::uint8_t flags);
    ExpressionPtr ParsePrimary(std::uint8_t flags);

    // Parses an SQL data type into node's Type and Subtype and its argument operands (Second and
    // Second->Second). With noError, a token that is no type keyword returns false and leaves the
    // node unchanged; otherwise that raises.
    bool ParseDataType(TExpToken& node, std::uint8_t flags, bool noError);

    // Raises the parser's error with message + source name.
    [[noreturn]] void Fail(std::string_view message) const;
    // Raises message + token text + "' in " + source name, the form of the "instead found '"
    // messages.
    [[noreturn]] void FailFound(std::string_view message) const;

private:
    unsigned char At(std::size_t position) const;
    // The first position from from on that holds no blank.
    std::size_t BlanksEnd(std::size_t from) const;
    void SkipBlanks();
    void SkipComment();
    void ScanQuoted(unsigned char quote);
    void ScanBracketed();
    void ScanNumber();
    void ScanFraction();

    // Links next as holder's Second, the link of lists and argument chains. A holder whose Second
    // is already its own operand (a binary node) cannot carry the link: it is refused with
    // refusal + source name rather than losing that operand.
    void AttachNext(TExpToken& holder, ExpressionPtr next, std::string_view refusal) const;
    ExpressionPtr MakeNode(std::uint8_t kind, std::uint8_t op, std::uint8_t type) const;
    ExpressionPtr ParsePredicate(std::uint8_t flags, ExpressionPtr left);
    ExpressionPtr ParseInList(std::uint8_t flags, ExpressionPtr node, bool negated);
    void ParseInItems(std::uint8_t flags, TExpToken& node, bool negated);
    bool TakeConstantItem(TConstantList& list, TExpToken& scratch);
    bool TakePlainInteger(TConstantList& list);
    TExpToken* ChainItems(TExpToken& node, const TConstantList& list, ExpressionPtr item) const;
    ExpressionPtr ParseIsNull(ExpressionPtr node);
    ExpressionPtr ParsePrimaryToken(std::uint8_t flags);
    ExpressionPtr ParseSymbol(std::uint8_t flags);
    ExpressionPtr ParseNameOrString(std::uint8_t flags);
    ExpressionPtr ParseColumnAfterDot(std::uint8_t flags, std::string qualifier);
    ExpressionPtr ParseConstantKeyword(std::string_view word);
    ExpressionPtr ParseStringConstant();
    ExpressionPtr ParseCharCode();
    ExpressionPtr ParseNumber();
    // The constant of the current token written into node; the token stays current.
    void ReadStringConstant(TExpToken& node) const;
    void ReadCharCode(TExpToken& node) const;
    void ReadNumber(TExpToken& node) const;
    ExpressionPtr ParseAggregate(std::uint8_t flags, std::string name);
    ExpressionPtr ParseFunction(std::uint8_t flags, std::string name);
    void ExpectFunctionOpen(std::string_view name);
    void ExpectKeyword(std::string_view keyword, std::string_view message);
    void ExpectClose(std::string_view message);
    ExpressionPtr ParseUpperLower(std::uint8_t flags, ExpressionPtr node);
    ExpressionPtr ParseSubstring(std::uint8_t flags, ExpressionPtr node);
    ExpressionPtr ParseReplace(std::uint8_t flags, ExpressionPtr node);
    ExpressionPtr ParseSearch(std::uint8_t flags, ExpressionPtr node);
    ExpressionPtr ParseCast(std::uint8_t flags, ExpressionPtr node);
    ExpressionPtr ParseTrim(std::uint8_t flags, ExpressionPtr node);
    ExpressionPtr ParseExtract(std::uint8_t flags, ExpressionPtr node);
    ExpressionPtr ParseRound(std::uint8_t flags, ExpressionPtr node);
    ExpressionPtr ParseIf(std::uint8_t flags, ExpressionPtr node);
    void ParseTypeArguments(TExpToken& node, std::uint8_t flags, std::string_view typeName,
                            bool required, bool twoArguments);

    // Where the tokenizer stands, to go back to a token already read past.
    struct TTokenState {
        std::size_t Position;
        std::size_t TokenStart;
        std::uint8_t TokenKind;
        std::size_t QuotedEnd;
        std::size_t PreviousEnd;
    };
    TTokenState SaveTokenState() const;
    void RestoreTokenState(const TTokenState& state);

    TSubQueryOwner* owner_;
    std::string text_;  // own copy; text_.c_str() is zero-terminated
    bool hasText_ = false;
    std::size_t position_ = 0;  // where the next scan starts
    std::size_t tokenStart_ = 0;
    std::uint8_t tokenKind_ = tkEnd;
    std::size_t quotedEnd_ = 0;  // just after the closing delimiter of a quoted token
    std::size_t markedStart_ = 0;
    std::size_t previousEnd_ = 0;  // end of the previous token
    int nesting_ = 0;              // primaries being parsed, one inside the other
};

// Deepest nesting of parentheses and function arguments a text may have.
inline constexpr int kMaxNesting = 256;
// Deepest tree an expression may give. Long chains of one operator ("a OR b OR ...") grow the
// tree one level per operator without any parenthesis, and checking, evaluating and copying a
// tree descend it level by level on the stack.
inline constexpr int kMaxTreeDepth = 4096;

// Checks the arguments of a parsed data type (node->Second, its Second) and sets node's Size,
// Scale and, for BLOB, Subtype. For CAST node->First is the operand, whose size BYTES and BLOB
// take; a column definition has no First.
void CheckCastArguments(std::uint16_t code, std::string_view table, std::string_view source,
                        TExpToken& node);

// Keywords compare without regard to letter case (ASCII only: every keyword is ASCII).
bool SameKeyword(std::string_view a, std::string_view b);

// Raises engine error code for table with message cut to 255 bytes.
[[noreturn]] void RaiseExpressionError(std::uint16_t code, std::string_view table,
                                       std::string_view message);

}  // namespace koralind::engine
