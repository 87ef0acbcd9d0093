/*
 * Turns script text into a flat list of tokens in a single left-to-right pass. Tokenize builds a
 * Lexer, whose Run loop lets Next look at the character under the cursor and hand over to the one
 * method that reads that kind of token. Those methods share the cursor, the line count and the
 * token list, and the list is also read back: separators merge with the token before them, and Rem
 * depends on whether a dot came last. Literals leave here already converted to typed Variant
 * values. The first malformed token raises a syntax error with its line and column, so no partial
 * list is returned.
 */
#include "script/vbscript/vbs_lexer.h"

#include <array>
#include <cmath>
#include <cstdint>
#include <utility>

#include "platform/date_time_text.h"
#include "script/vbscript/vbs_error.h"

namespace koralind::script::vbscript {

namespace {

using platform::Variant;

struct KeywordRow {
    const char* key;
    Keyword keyword;
};

// Keys are in lower case because FindKeyword compares them exactly with a key that NameKey has
// lowered; a row with a capital would never match. Rem is absent because Name handles it as a
// comment.
constexpr KeywordRow kKeywords[] = {
    {"and", Keyword::And},         {"as", Keyword::As},           {"byref", Keyword::ByRef},
    {"byval", Keyword::ByVal},     {"call", Keyword::Call},       {"case", Keyword::Case},
    {"class", Keyword::Class},     {"const", Keyword::Const},     {"dim", Keyword::Dim},
    {"do", Keyword::Do},           {"each", Keyword::Each},       {"else", Keyword::Else},
    {"elseif", Keyword::ElseIf},   {"empty", Keyword::Empty},     {"end", Keyword::End},
    {"eqv", Keyword::Eqv},         {"erase", Keyword::Erase},     {"exit", Keyword::Exit},
    {"false", Keyword::False},     {"for", Keyword::For},         {"function", Keyword::Function},
    {"if", Keyword::If},           {"imp", Keyword::Imp},         {"in", Keyword::In},
    {"is", Keyword::Is},           {"loop", Keyword::Loop},       {"me", Keyword::Me},
    {"mod", Keyword::Mod},         {"new", Keyword::New},         {"next", Keyword::Next},
    {"not", Keyword::Not},         {"nothing", Keyword::Nothing}, {"null", Keyword::Null},
    {"on", Keyword::On},           {"option", Keyword::Option},   {"or", Keyword::Or},
    {"private", Keyword::Private}, {"public", Keyword::Public},   {"redim", Keyword::ReDim},
    {"select", Keyword::Select},   {"set", Keyword::Set},         {"stop", Keyword::Stop},
    {"sub", Keyword::Sub},         {"then", Keyword::Then},       {"to", Keyword::To},
    {"true", Keyword::True},       {"until", Keyword::Until},     {"wend", Keyword::Wend},
    {"while", Keyword::While},     {"with", Keyword::With},       {"xor", Keyword::Xor},
};

Keyword FindKeyword(const std::string& key) {
    for (const KeywordRow& row : kKeywords) {
        if (key == row.key) return row.keyword;
    }
    return Keyword::None;
}

// These tests cover ASCII only and don't depend on the locale. None of them accepts '\0', which
// Peek gives at the end of the text, so loops built on them stop there.
bool IsLetter(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}
bool IsDigit(char c) {
    return c >= '0' && c <= '9';
}
// Bytes from 0x80 up may continue a name but not begin one, since Next enters Name only on
// IsLetter. The underscore counts as well, so a line continuation needs a blank after a name: in
// "foo_" it belongs to the name.
bool IsNameChar(char c) {
    return IsLetter(c) || IsDigit(c) || c == '_' || static_cast<unsigned char>(c) >= 0x80;
}
bool IsBlank(char c) {
    return c == ' ' || c == '\t' || c == '\f' || c == '\v';
}

// A whole number literal takes the narrowest of Integer (16-bit), Long and Double.
Variant WholeNumber(double value) {
    // 32767 becomes an Integer, 32768 a Long and 2147483648 stays a Double. The negative half of
    // the ranges matters for RadixNumber, which can pass values below zero.
    if (value >= INT16_MIN && value <= INT16_MAX) {
        return Variant::FromSmallint(static_cast<std::int16_t>(value));
    }
    if (value >= INT32_MIN && value <= INT32_MAX) return Variant(static_cast<std::int32_t>(value));
    return Variant(value);
}

// Good for one run: Run moves the token list out. The text is only viewed, so it must outlive the
// Lexer; the tokens hold their own copies.
class Lexer {
public:
    Lexer(std::string_view text, int firstLine) : text_(text), line_(firstLine) {}

    std::vector<Token> Run() {
        while (pos_ < text_.size()) Next();
        // Closes the last statement even when the text has no final line break. It adds nothing
        // when there are no tokens, so an empty text gives EndOfText alone.
        AddEndOfStatement();
        Token end;
        end.kind = TokenKind::EndOfText;
        end.line = line_;
        end.column = Column();
        tokens_.push_back(std::move(end));
        return std::move(tokens_);
    }

private:
    // Counted from zero, in bytes from the start of the line.
    int Column() const { return static_cast<int>(pos_ - lineStart_); }
    // Looking past the end yields '\0' instead of reading out of bounds, so callers can test one
    // or two characters ahead without checking the length.
    char Peek(size_t ahead = 0) const {
        return pos_ + ahead < text_.size() ? text_[pos_ + ahead] : '\0';
    }

    // Call it only after the cursor has moved past the line break, because the cursor's position
    // becomes column zero of the new line.
    void NewLine() {
        ++line_;
        lineStart_ = pos_;
    }

    // Takes the position from the cursor, so it must be called before any character of the token
    // is consumed.
    Token Start(TokenKind kind) {
        Token token;
        token.kind = kind;
        token.line = line_;
        token.column = Column();
        return token;
    }

    // A run of separators is one token; its text ends in "\n" when a line break is among them,
    // so that a one-line If knows where it ends, and begins with ":" when a colon opened it, so
    // that "If c Then :" is known for a one-line If.
    void AddEndOfStatement(bool lineBreak = true) {
        // A run such as ":" followed by a line break ends up as ":\n", while a line break followed
        // by ":" stays "\n". The back() call is valid because a separator's text is never empty.
        if (!tokens_.empty() && tokens_.back().kind == TokenKind::EndOfStatement) {
            std::string& text = tokens_.back().text;
            if (lineBreak && text.back() != '\n') text += '\n';
            return;
        }
        // Separators before the first real token are dropped, so the list never starts with an end
        // of statement.
        if (tokens_.empty()) return;
        Token token = Start(TokenKind::EndOfStatement);
        token.text = lineBreak ? "\n" : ":";
        tokens_.push_back(std::move(token));
    }

    // Stops in front of the line break, which Next then turns into the end of the statement.
    void SkipComment() {
        while (pos_ < text_.size() && text_[pos_] != '\n' && text_[pos_] != '\r') ++pos_;
    }

    // Each branch consumes at least one character or raises, which is what makes the loop in Run
    // end. The order of the tests matters: special readings of "_", "." and "&" are tried before
    // Symbol, which takes whatever is left and rejects what it doesn't know.
    void Next() {
        const char c = Peek();
        if (IsBlank(c)) {
            ++pos_;
        } else if (c == '\r' || c == '\n') {
            // Added before the cursor and the line count move, so that the token carries the
            // position of the line it ends.
            AddEndOfStatement();
            // CR LF counts as one line break; a lone CR or LF counts as one too.
            pos_ += (c == '\r' && Peek(1) == '\n') ? 2 : 1;
            NewLine();
        } else if (c == ':') {
            AddEndOfStatement(false);
            ++pos_;
        } else if (c == '\'') {
            SkipComment();
        } else if (c == '_' && IsContinuation()) {
            Continue();
        } else if (IsLetter(c)) {
            // ".5" is a number, but a dot without a digit after it falls through to Symbol.
            Name();
        } else if (IsDigit(c) || (c == '.' && IsDigit(Peek(1)))) {
            Number();
        } else if (c == '"') {
            String();
        } else if (c == '#') {
            DateLiteral();
        } else if (c == '&' && RadixDigit(Peek(2), RadixOf(Peek(1))) >= 0) {
            RadixNumber();
        } else if (c == '[') {
            BracketName();
        } else {
            Symbol();
        }
    }

    // "_" followed by blanks and a line break joins two lines.
    bool IsContinuation() const {
        // The end of the text counts as a line break here. An underscore followed by anything else
        // goes on to Symbol, which raises an invalid character.
        size_t p = pos_ + 1;
        while (p < text_.size() && IsBlank(text_[p])) ++p;
        return p >= text_.size() || text_[p] == '\r' || text_[p] == '\n';
    }

    // Adds no end of statement, so the tokens of both lines form one statement, but the line still
    // counts for later positions.
    void Continue() {
        ++pos_;
        while (pos_ < text_.size() && IsBlank(text_[pos_])) ++pos_;
        if (pos_ >= text_.size()) return;
        pos_ += (text_[pos_] == '\r' && Peek(1) == '\n') ? 2 : 1;
        NewLine();
    }

    void Name() {
        Token token = Start(TokenKind::Identifier);
        const size_t start = pos_;
        while (pos_ < text_.size() && IsNameChar(text_[pos_])) ++pos_;
        token.text = std::string(text_.substr(start, pos_ - start));
        // The key serves only the comparisons; the token keeps the spelling of the script.
        const std::string key = NameKey(token.text);
        // After "." Rem is a member's name, not a comment.
        const bool afterDot = !tokens_.empty() && tokens_.back().kind == TokenKind::Symbol &&
                              tokens_.back().text == ".";
        if (key == "rem" && !afterDot) {
            SkipComment();
            return;
        }
        token.keyword = FindKeyword(key);
        if (token.keyword != Keyword::None) token.kind = TokenKind::Keyword;
        tokens_.push_back(std::move(token));
    }

    // The text between the brackets skips the keyword and Rem checks, so [next] is an ordinary
    // Identifier with the text next. The closing bracket must be on the same line.
    void BracketName() {
        Token token = Start(TokenKind::Identifier);
        const size_t start = ++pos_;
        while (pos_ < text_.size() && text_[pos_] != ']' && text_[pos_] != '\n') ++pos_;
        if (Peek() != ']') RaiseSyntax(kErrInvalidCharacter, token.line, token.column);
        token.text = std::string(text_.substr(start, pos_ - start));
        ++pos_;
        tokens_.push_back(std::move(token));
    }

    void Number() {
        Token token = Start(TokenKind::Literal);
        const size_t start = pos_;
        bool isFloat = false;
        while (IsDigit(Peek())) ++pos_;
        if (Peek() == '.') {
            isFloat = true;
            ++pos_;
            while (IsDigit(Peek())) ++pos_;
        }
        // The exponent is taken only when a digit follows, directly or after a sign. In "1e+3" the
        // step of 2 passes "e+", in "1e3" it passes "e3", and the loop reads any digits left.
        if ((Peek() == 'e' || Peek() == 'E') &&
            (IsDigit(Peek(1)) || ((Peek(1) == '+' || Peek(1) == '-') && IsDigit(Peek(2))))) {
            isFloat = true;
            pos_ += 2;
            while (IsDigit(Peek())) ++pos_;
        }
        // A name may not touch a number: "12ab" raises at the column of the "a", as does "1e"
        // without an exponent.
        if (IsLetter(Peek()) || Peek() == '_') {
            RaiseSyntax(kErrExpectedEndOfStatement, line_, Column());
        }
        const std::string digits(text_.substr(start, pos_ - start));
        const double value = std::strtod(digits.c_str(), nullptr);
        // A literal too large for a Double, such as 1e999, comes back from strtod as infinity.
        if (!std::isfinite(value)) RaiseSyntax(kErrInvalidNumber, token.line, token.column);
        token.value = isFloat ? Variant(value) : WholeNumber(value);
        // A closing "&" forces a Long, so 5& is a Long although 5 is an Integer. Before a letter
        // it is left alone, and 5&x joins 5 and x.
        if (Peek() == '&' && !isFloat && !IsLetter(Peek(1))) {
            ++pos_;
            if (value > INT32_MAX) RaiseSyntax(kErrInvalidNumber, token.line, token.column);
            token.value = Variant(static_cast<std::int32_t>(value));
        }
        tokens_.push_back(std::move(token));
    }

    // "&H" and "&O" open a number only before a digit of their radix: in "x" &hi the "&"
    // joins texts and hi is a name.
    static int RadixOf(char letter) {
        if (letter == 'h' || letter == 'H') return 16;
        if (letter == 'o' || letter == 'O') return 8;
        return 0;
    }
    // Returns -1 for a character that is no digit of the radix. With radix 0, which RadixOf gives
    // for other letters, that is the answer for every character, so the test in Next needs no
    // separate check.
    static int RadixDigit(char c, int radix) {
        int digit = -1;
        if (IsDigit(c)) digit = c - '0';
        if (c >= 'a' && c <= 'f') digit = c - 'a' + 10;
        if (c >= 'A' && c <= 'F') digit = c - 'A' + 10;
        return digit < radix ? digit : -1;
    }

    // &Hxxxx and &Oooo: up to 16 bits an Integer, up to 32 bits a Long, both two's complement.
    // With a closing "&" the 32-bit value is typed by its size: &H10& is an Integer, &HFFFF& a
    // Long.
    void RadixNumber() {
        Token token = Start(TokenKind::Literal);
        const int radix = RadixOf(Peek(1));
        pos_ += 2;
        std::uint64_t value = 0;
        for (int digit; (digit = RadixDigit(Peek(), radix)) >= 0; ++pos_) {
            value = value * static_cast<std::uint64_t>(radix) + static_cast<std::uint64_t>(digit);
            // Checked after each digit, so the 64-bit value can't overflow however long the
            // literal is.
            if (value > 0xFFFFFFFFull) RaiseSyntax(kErrInvalidNumber, token.line, token.column);
        }
        if (Peek() == '&') {
            ++pos_;
            // The value is read as signed 32-bit before its type is chosen: &HFFFF& is 65535, a
            // Long, and &HFFFFFFFF& is -1, an Integer.
            token.value = WholeNumber(static_cast<std::int32_t>(static_cast<std::uint32_t>(value)));
        } else if (value <= 0xFFFF) {
            // The cast keeps the 16-bit pattern, so &HFFFF is -1 and &H7FFF is 32767.
            token.value = Variant::FromSmallint(static_cast<std::int16_t>(value));
        } else {
            token.value = Variant(static_cast<std::int32_t>(static_cast<std::uint32_t>(value)));
        }
        tokens_.push_back(std::move(token));
    }

    void String() {
        Token token = Start(TokenKind::Literal);
        ++pos_;
        std::string value;
        while (true) {
            if (pos_ >= text_.size() || text_[pos_] == '\n' || text_[pos_] == '\r') {
                RaiseSyntax(kErrUnterminatedString, token.line, token.column);
            }
            if (text_[pos_] == '"') {
                // A doubled quote stands for one: the first is skipped and the second is appended
                // below, so "a""b" gives a"b. A single quote ends the loop with the cursor still
                // on it.
                if (Peek(1) != '"') break;
                ++pos_;
            }
            value += text_[pos_++];
        }
        ++pos_;
        token.value = Variant::FromOleStr(std::move(value));
        tokens_.push_back(std::move(token));
    }

    // #date# in the invariant forms scripts are written with: m/d/yyyy, yyyy-mm-dd, with an
    // optional time.
    void DateLiteral() {
        Token token = Start(TokenKind::Literal);
        const size_t start = ++pos_;
        while (pos_ < text_.size() && text_[pos_] != '#' && text_[pos_] != '\n') ++pos_;
        if (Peek() != '#') RaiseSyntax(kErrSyntax, token.line, token.column);
        const std::string_view body = text_.substr(start, pos_ - start);
        ++pos_;
        double value = 0;
        if (!ParseDateLiteral(body, value)) RaiseSyntax(kErrSyntax, token.line, token.column);
        token.value = Variant::FromDate(value);
        tokens_.push_back(std::move(token));
    }

    static bool ParseDateLiteral(std::string_view body, double& value) {
        platform::FormatSettings us;
        us.DateSeparator = "/";
        us.ShortDateFormat = "m/d/yyyy";
        us.TwoDigitYearCenturyWindow = 0;
        platform::FormatSettings iso;
        // The month-first form is tried first and settles the value if it parses; the other
        // settings are only a fallback.
        if (platform::TryStrToDateTime(body, value, us)) return true;
        return platform::TryStrToDateTime(body, value, iso);
    }

    // "=>", "=<" and "><" are other spellings of ">=", "<=" and "<>".
    void Symbol() {
        Token token = Start(TokenKind::Symbol);
        static constexpr std::array<std::pair<const char*, const char*>, 6> kPairs{{
            {"<>", "<>"},
            {"<=", "<="},
            {">=", ">="},
            {"=>", ">="},
            {"=<", "<="},
            {"><", "<>"},
        }};
        // Pairs are tried before single characters, otherwise "<=" would split into two tokens.
        // The two characters must be adjacent. The token carries the normal spelling, so "=<"
        // arrives as "<=".
        for (const auto& [written, meant] : kPairs) {
            if (Peek() == written[0] && Peek(1) == written[1]) {
                token.text = meant;
                pos_ += 2;
                tokens_.push_back(std::move(token));
                return;
            }
        }
        const char c = Peek();
        if (std::string_view("=<>+-*/\\^&(),.").find(c) == std::string_view::npos) {
            RaiseSyntax(kErrInvalidCharacter, token.line, token.column);
        }
        token.text = std::string(1, c);
        ++pos_;
        tokens_.push_back(std::move(token));
    }

    std::string_view text_;
    size_t pos_ = 0;
    size_t lineStart_ = 0;
    // Starts at the firstLine given by the caller, so positions can be counted from a line other
    // than 1.
    int line_;
    std::vector<Token> tokens_;
};

}  // namespace

std::vector<Token> Tokenize(std::string_view text, int firstLine) {
    return Lexer(text, firstLine).Run();
}

// Lowers only A to Z and leaves other bytes as they are, so names that differ in the case of a
// non-ASCII letter get different keys.
std::string NameKey(std::string_view name) {
    std::string key(name);
    for (char& c : key) {
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    }
    return key;
}

}  // namespace koralind::script::vbscript
