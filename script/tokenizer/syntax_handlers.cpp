// The character handlers the language loaders put into the tables. Each starts on the first
// character of its token and leaves SourcePtr just after it. "The end of the line" is any
// character outside cValidChar: the terminating 0, a line break or another control character.

#include <array>
#include <cstring>
#include <string_view>

#include "script/tokenizer/custom_parser.h"

namespace koralind::script::tokenizer {
namespace {

// Tried in this order after a C integer; the first one the text continues with is part of it.
constexpr std::array<std::string_view, cCppSuffixesSize> kCSuffixes = {
    "ui64", "i64", "i32", "i16", "i8", "ul", "lu", "Ul", "lU",
    "uL",   "Lu",  "LU",  "UL",  "U",  "u",  "L",  "l",
};

bool StartsWith(const char* p, std::string_view prefix) {
    for (char c : prefix) {
        if (*p != c) return false;  // also stops at the terminating 0
        ++p;
    }
    return true;
}

}  // namespace

// Stops on c without taking it, or at the end of the line with false. Callers step past the
// character themselves, and only after true.
bool TCustomQXParser::AdvanceTo(char c) {
    while (!AtLineEnd(sourcePtr_)) {
        if (*sourcePtr_ == c) return true;
        ++sourcePtr_;
    }
    return false;
}

void TCustomQXParser::SkipChars(const CharSet& chars) {
    // The terminating 0 is in no set a handler skips.
    while (*sourcePtr_ != 0 && chars.Contains(static_cast<unsigned char>(*sourcePtr_))) {
        ++sourcePtr_;
    }
}

int TCustomQXParser::ReservedWordOrSymbol() {
    const std::string_view text(tokenPtr_, static_cast<std::size_t>(sourcePtr_ - tokenPtr_));
    const int id = words_.Find(text);
    if (id < 0) return tokSymbol;
    // The id is stored even if the spelling then fails the case-sensitive test, and an unknown
    // word leaves the former id in place. It therefore belongs to the token only when the result
    // is tokResWord.
    resWordID_ = id;
    if (caseSensitive_ && words_.Sorted()[id] != text) return tokSymbol;
    return tokResWord;
}

int TCustomQXParser::ParseSingleChar() {
    ++sourcePtr_;
    return tokWhiteChar;
}

int TCustomQXParser::ParseCR() {
    ++linePos_;
    ++sourcePtr_;
    // "\r\n" is one line break; left alone, the "\n" would go on to count a second line.
    if (*sourcePtr_ == '\n') ++sourcePtr_;
    // Columns and looks back at the preceding character are bounded by linePtr_, so it has to
    // follow the line.
    linePtr_ = sourcePtr_;
    return tokNone;
}

int TCustomQXParser::ParseLF() {
    ++linePos_;
    ++sourcePtr_;
    if (*sourcePtr_ == '\r') ++sourcePtr_;
    linePtr_ = sourcePtr_;
    return tokNone;
}

int TCustomQXParser::ParseIdent() {
    ++sourcePtr_;
    SkipChars(cOtherIdentChars);
    return ReservedWordOrSymbol();
}

int TCustomQXParser::ParsePascalIdent() {
    const int result = ParseIdent();
    // "asm" switches the state only if it is in the parser's word list, since any other word comes
    // back as tokSymbol. The length test comes first so that exactly the token's three characters
    // are compared.
    if (result == tokResWord && parserState_ == psNormal && sourcePtr_ - tokenPtr_ == 3 &&
        SameAsciiText(std::string_view(tokenPtr_, 3), "asm")) {
        parserState_ = psAsm;
    }
    return result;
}

int TCustomQXParser::ParseVBIdent() {
    const int result = ParseIdent();
    // The token start is not moved, so the comment includes the word that opened it.
    if (result == tokResWord && resWordID_ == remWordID_) return ParseLineComment();
    return result;
}

// The exponent's sign is read only after "E" or "e": "1.5+y" is the number 1.5, "+" and "y".
int TCustomQXParser::ParseNumber() {
    SkipChars(cDigit);
    bool isFloat = false;
    // The point belongs to the number only when a digit follows: "1..5" gives the integer 1 and
    // leaves both points.
    if (*sourcePtr_ == '.' && cDigit.Contains(static_cast<unsigned char>(sourcePtr_[1]))) {
        ++sourcePtr_;
        SkipChars(cDigit);
        isFloat = true;
    }
    if (*sourcePtr_ == 'E' || *sourcePtr_ == 'e') {
        ++sourcePtr_;
        if (*sourcePtr_ == '+' || *sourcePtr_ == '-') ++sourcePtr_;
        SkipChars(cDigit);
        isFloat = true;
    }
    return isFloat ? tokFloat : tokInteger;
}

int TCustomQXParser::ParsePascalHex() {
    ++sourcePtr_;
    SkipChars(cHexDigit);
    return tokInteger;
}

int TCustomQXParser::ParseCHex() {
    if (sourcePtr_[1] != 'x') return ParseNumber();
    if (!cHexDigit.Contains(static_cast<unsigned char>(sourcePtr_[2]))) {
        ++sourcePtr_;
        return tokWhiteChar;
    }
    sourcePtr_ += 2;
    SkipChars(cHexDigit);
    return tokInteger;
}

int TCustomQXParser::ParseCNumber() {
    const int result = ParseNumber();
    if (result != tokInteger) return result;
    // Longer suffixes stand before their own beginnings: for "10ul" the entry "ul" is met before
    // "u", which would leave the "l" behind.
    for (std::string_view suffix : kCSuffixes) {
        if (StartsWith(sourcePtr_, suffix)) {
            sourcePtr_ += suffix.size();
            break;
        }
    }
    return result;
}

int TCustomQXParser::ParseCHexWithSuffix() {
    // ParseCNumber takes the suffix itself, so this path returns at once. For "0x1Ful" the hex
    // digits end after "1F" and the loop below adds "ul".
    if (sourcePtr_[1] != 'x') return ParseCNumber();
    const int result = ParseCHex();
    if (result != tokInteger) return result;
    for (std::string_view suffix : kCSuffixes) {
        if (StartsWith(sourcePtr_, suffix)) {
            sourcePtr_ += suffix.size();
            break;
        }
    }
    return result;
}

// 'it''s', 'a'#13#10'b', #$41: quoted parts and character codes make one token as long as they
// touch.
int TCustomQXParser::ScanPascalStringRun() {
    unterminatedString_ = false;
    for (;;) {
        if (*sourcePtr_ == '\'') {
            bool found;
            // A quote right after a closing one continues the string: in 'it''s' the scan stops
            // after "it", finds another quote, steps over it and reads on to the last. An empty
            // string '' ends in the first round.
            do {
                ++sourcePtr_;
                found = AdvanceTo('\'');
                if (found) ++sourcePtr_;
            } while (found && *sourcePtr_ == '\'');
            if (!found) {
                unterminatedString_ = true;
                return tokString;
            }
        } else if (*sourcePtr_ == '#') {
            ++sourcePtr_;
            if (*sourcePtr_ == '$') {
                ++sourcePtr_;
                SkipChars(cHexDigit);
            } else {
                SkipChars(cDigit);
            }
        } else {
            return tokString;
        }
    }
}

int TCustomQXParser::ParsePascalString() {
    return ScanPascalStringRun();
}

// A run may begin with a code as well as with a quote, so #13'a' is one token just as 'a'#13 is.
int TCustomQXParser::ParseCharCode() {
    return ScanPascalStringRun();
}

int TCustomQXParser::ParseDoubleQuoteString() {
    bool found;
    do {
        ++sourcePtr_;
        found = AdvanceTo('"');
        if (found) ++sourcePtr_;
    } while (found && *sourcePtr_ == '"');
    unterminatedString_ = !found;
    return tokString;
}

int TCustomQXParser::ParseCString() {
    const char quote = *sourcePtr_;
    ++sourcePtr_;
    while (AdvanceTo(quote)) {
        std::size_t backslashes = 0;
        // A quote is escaped by an odd number of backslashes before it: "a\"b" goes on after one,
        // while "a\\" ends after two. The bound keeps the count behind the opening quote.
        for (const char* p = sourcePtr_ - 1; p >= tokenPtr_ + 1 && *p == '\\'; --p) ++backslashes;
        ++sourcePtr_;
        if (backslashes % 2 == 0) break;
    }
    return tokString;
}

int TCustomQXParser::ParseLineComment() {
    while (!AtLineEnd(sourcePtr_)) ++sourcePtr_;
    return tokComment;
}

// Serves the opening line and each later one, as the search may start on any character, even on
// "}" itself. An inner "{" does not nest: the first "}" closes the comment.
int TCustomQXParser::ParseBraceComment() {
    if (AdvanceTo('}')) {
        ++sourcePtr_;
        parserState_ = psNormal;
    } else {
        parserState_ = psComment;
    }
    return tokComment;
}

int TCustomQXParser::ParseComment() {
    return ParseBraceComment();
}

int TCustomQXParser::ParsePascalSlash() {
    ++sourcePtr_;
    if (*sourcePtr_ == '/') return ParseLineComment();
    return tokWhiteChar;
}

int TCustomQXParser::ParsePascalParen() {
    ++sourcePtr_;
    if (*sourcePtr_ != '*') return tokWhiteChar;
    // The star is taken before the search for the closing pair, so "(*)" opens a comment and does
    // not close it.
    ++sourcePtr_;
    return ParseStarParenComment();
}

int TCustomQXParser::ParseStarComment(char closer) {
    for (;;) {
        if (!AdvanceTo('*')) {
            parserState_ = psComment2;
            return tokComment;
        }
        ++sourcePtr_;
        // The character after the star is only looked at, not taken, so "**)" still closes: the
        // first star fails the test and the second passes it.
        if (*sourcePtr_ == closer) {
            ++sourcePtr_;
            parserState_ = psNormal;
            return tokComment;
        }
    }
}

int TCustomQXParser::ParseStarParenComment() {
    return ParseStarComment(')');
}

int TCustomQXParser::ParseCSlash() {
    ++sourcePtr_;
    int result = tokWhiteChar;
    if (*sourcePtr_ == '*') {
        ++sourcePtr_;
        result = ParseStarSlashComment();
    } else if (*sourcePtr_ == '/') {
        result = ParseLineComment();
    }
    if (parserState_ == psDefine) parserState_ = psNormal;
    return result;
}

int TCustomQXParser::ParseStarSlashComment() {
    return ParseStarComment('/');
}

int TCustomQXParser::ParsePreProcessor() {
    // The first character is taken unseen: it is the "#" or, in psDefine, the start of a continued
    // line.
    ++sourcePtr_;
    parserState_ = psNormal;
    while (!AtLineEnd(sourcePtr_)) {
        // The directive stops before a comment, which becomes a token of its own: "#define N 1 //
        // x" gives "#define N 1 " first.
        if (sourcePtr_[0] == '/' && (sourcePtr_[1] == '*' || sourcePtr_[1] == '/')) break;
        // The backslash must be the very last character of the line. It stays in the token, and
        // psDefine carries the directive over to the next line.
        if (sourcePtr_[0] == '\\' && AtLineEnd(sourcePtr_ + 1)) {
            ++sourcePtr_;
            parserState_ = psDefine;
            break;
        }
        ++sourcePtr_;
    }
    return tokPreProcessor;
}

int TCustomQXParser::ParseVBAmpersand() {
    ++sourcePtr_;
    // Without the "H" the ampersand is an operator and a token by itself; "&H1F" is one integer.
    if (*sourcePtr_ != 'H' && *sourcePtr_ != 'h') return tokWhiteChar;
    ++sourcePtr_;
    SkipChars(cHexDigit);
    return tokInteger;
}

int TCustomQXParser::ParseSqlMinus() {
    ++sourcePtr_;
    if (*sourcePtr_ == '-') return ParseLineComment();
    return tokWhiteChar;
}

int TCustomQXParser::ParseHtmlTag() {
    ++sourcePtr_;
    if (StartsWith(sourcePtr_, "!--")) {
        // Only the "!" is passed, so that the comment scan starts on the first "-".
        ++sourcePtr_;
        return ParseHtmlComment();
    }
    SkipChars(cOtherIdentChars);
    // The state holds until ParseHtmlTagEnd, so that what follows the name is read by the handlers
    // for the inside of a tag.
    parserState_ = psHtmlTag;
    return tokHtmlTag;
}

// One call reads up to one "-": a comment comes in pieces, each a tokComment, until "-->".
int TCustomQXParser::ParseHtmlComment() {
    // "<!--a-->" comes back as "<!-", "-" and "a-->". Taking one "-" at a time keeps a closing
    // "-->" from being overrun when further dashes stand before it.
    if (AdvanceTo('-')) {
        if (StartsWith(sourcePtr_ + 1, "->")) {
            sourcePtr_ += 3;
            parserState_ = psNormal;
            return tokComment;
        }
        ++sourcePtr_;
    }
    parserState_ = psComment2;
    return tokComment;
}

int TCustomQXParser::ParseHtmlParam() {
    ++sourcePtr_;
    SkipChars(cOtherIdentChars);
    return tokHtmlParam;
}

int TCustomQXParser::ParseHtmlTagEnd() {
    ++sourcePtr_;
    parserState_ = psNormal;
    return tokHtmlTag;
}

// A run of visible characters up to a blank, or up to what leaves the asm text: the word "end",
// or the start of a comment. An "end" at the run's start yields no token: the scan goes on in
// psNormal, where "end" is the reserved word.
int TCustomQXParser::ParseAsmText() {
    // Characters that, standing just before "end", make it part of a longer name, as in the label
    // "@@end".
    static constexpr CharSet kBeforeWord =
        CharSet::Range('@', 'Z') | CharSet::Range('a', 'z') | CharSet("$_");
    while (static_cast<unsigned char>(*sourcePtr_) > ' ') {
        const char* p = sourcePtr_;
        // The tests run from left to right: three matched characters guarantee that p[3] is at
        // most the terminating 0, and p[-1] is read only beyond the line's start. "end;" passes,
        // "friend" and "ending" do not.
        const bool endWord =
            (CaseSensitive() ? StartsWith(p, "end")
                             : SameAsciiText(std::string_view(p, ::strnlen(p, 3)), "end")) &&
            (p == linePtr_ || !kBeforeWord.Contains(static_cast<unsigned char>(p[-1]))) &&
            !cOtherIdentChars.Contains(static_cast<unsigned char>(p[3]));
        if (endWord) {
            parserState_ = psNormal;
            break;
        }
        // The comment states are set with the opening characters still unread, so that the next
        // token starts on them and includes them.
        if (p[0] == '(' && p[1] == '*') {
            parserState_ = psAsmComment2;
            break;
        }
        if (p[0] == '/' && p[1] == '/') {
            parserState_ = psAsmCComment;
            break;
        }
        if (p[0] == '{') {
            parserState_ = psAsmComment;
            break;
        }
        ++sourcePtr_;
    }
    return sourcePtr_ == tokenPtr_ ? tokNone : tokAssembler;
}

namespace {

// Translates the state a plain comment handler leaves behind: a closed comment returns to psAsm,
// an open one goes to the asm state of its kind, and other states pass unchanged.
int AsmStateOf(int state) {
    if (state == psNormal) return psAsm;
    if (state == psComment) return psAsmComment;
    if (state == psComment2) return psAsmComment2;
    return state;
}

}  // namespace

int TCustomQXParser::ParseAsmSlash() {
    const int result = ParsePascalSlash();
    // A "//" comment ends with its line, so asm text resumes in either case; this also leaves
    // psAsmCComment.
    parserState_ = psAsm;
    return result == tokWhiteChar ? tokAssembler : result;
}

int TCustomQXParser::ParseAsmBrace() {
    // The state is put back in the plain comment states, so that a directive-aware ParseComment
    // reads an asm comment like any other.
    parserState_ = parserState_ == psAsmComment ? psComment : psNormal;
    const int result = ParseComment();
    parserState_ = AsmStateOf(parserState_);
    return result;
}

int TCustomQXParser::ParseAsmParen() {
    const int result = ParsePascalParen();
    // A lone "(" is ordinary asm text, and the state needs no translation because no comment was
    // read.
    if (result == tokWhiteChar) return tokAssembler;
    parserState_ = AsmStateOf(parserState_);
    return result;
}

// Reads the later lines of a "(*" comment, where no opening pair is left to skip; until "*)" turns
// up, psComment2 is turned back into psAsmComment2 for the next line.
int TCustomQXParser::ParseAsmStarParen() {
    const int result = ParseStarParenComment();
    parserState_ = AsmStateOf(parserState_);
    return result;
}

}  // namespace koralind::script::tokenizer
