/*
 * Reads Pascal source while acting on the compiler directives held in its brace comments.
 * ParseComment recognizes a directive and hands its argument to ActOnDirective, which changes the
 * defined symbols or the conditional level, or returns an include request that is passed on only
 * once the comment has been read. NextToken then uses the level and its skip bits to drop the
 * tokens of inactive regions. String tokens are decoded separately, on demand.
 */
#include "script/tokenizer/module_parser.h"

#include <algorithm>
#include <optional>

#include "platform/class_info_builder.h"
#include "script/tokenizer/word_lists.h"

namespace koralind::script::tokenizer {
namespace {

// Blank means any character up to the space, so tabs and line ends go too. The unsigned casts keep
// bytes from 0x80 up from comparing as negative and being trimmed. A text of blanks alone gives an
// empty string.
std::string TrimBlanks(std::string_view text) {
    std::size_t first = 0;
    std::size_t last = text.size();
    while (first < last && static_cast<unsigned char>(text[first]) <= ' ') ++first;
    while (last > first && static_cast<unsigned char>(text[last - 1]) <= ' ') --last;
    return std::string(text.substr(first, last - first));
}

// Quotes are dropped and the name ends at its first blank: {$I 'part.inc' note} names part.inc.
std::string IncludeName(std::string_view directiveText) {
    // Trimming comes first, since the name is cut at its first space and a leading one would leave
    // it empty.
    std::string name = TrimBlanks(directiveText);
    std::erase(name, '\'');
    const std::size_t blank = name.find(' ');
    if (blank != std::string::npos) name.resize(blank);
    return name;
}

}  // namespace

TModuleParser::TModuleParser(platform::TComponent* owner)
    : TCustomQXParser(owner), defines_{"WIN32", "VER130"} {
    // ActOnDirective switches on a name's position in this list, so the sorted order has to match
    // the IDD_ constants. A new directive name shifts the numbers of those sorted after it.
    for (const std::string& name : DirectiveNames()) directives_.Add(name);
    InitDelphiSyntax();
}

const platform::TClassInfo& TModuleParser::StaticClassInfo() {
    static const platform::TClassInfo info =
        platform::TClassInfoBuilder<TModuleParser>("TModuleParser",
                                                   &TCustomQXParser::StaticClassInfo())
            .Build();
    return info;
}

bool TModuleParser::IsLevelSkipped(std::int32_t level) const {
    return level >= 0 && ((skipFlag_ >> (level % 32)) & 1u) != 0;
}

void TModuleParser::SetLevelSkipped(std::int32_t level, bool skipped) {
    // Level -1 means that no conditional is open; it has no bit, and a shift by a negative count
    // would be undefined.
    if (level < 0) return;
    const std::uint32_t bit = std::uint32_t{1} << (level % 32);
    skipFlag_ = skipped ? (skipFlag_ | bit) : (skipFlag_ & ~bit);
}

int TModuleParser::NextToken() {
    int result;
    // The end of the text stops the loop even inside a skipped region, so a conditional left open
    // cannot make it run forever.
    do {
        result = TCustomQXParser::NextToken();
    } while (result != tokEOF && IsLevelSkipped(ifDefLevel_));
    return result;
}

void TModuleParser::ParseIncludeFile(const std::string&, bool) {}

// Only a "{$" read in ordinary text is a directive; a "$" inside a comment that goes on from an
// earlier line is text of that comment. The directive is read with its position saved, then the
// reader goes back to the "{" and reads it as one comment, keeping the conditional state the
// directive made; an include file is opened after that, so that it starts after the "}".
int TModuleParser::ParseComment() {
    if (parserState_ != psNormal || sourcePtr_[0] != '{' || sourcePtr_[1] != '$') {
        return ParseBraceComment();
    }
    PushState();
    std::optional<IncludeRequest> include;
    try {
        sourcePtr_ += 2;
        while (*sourcePtr_ == ' ') ++sourcePtr_;
        // ELSE is a Pascal reserved word while a name such as IFDEF is a plain symbol, so both
        // kinds are looked up. A name not in the list leaves the comment without effect.
        const int kind = SimpleNextToken();
        const int directive =
            kind == tokSymbol || kind == tokResWord
                ? directives_.IndexOf(
                      std::string_view(tokenPtr_, static_cast<std::size_t>(sourcePtr_ - tokenPtr_)))
                : -1;
        if (directive >= 0) {
            while (*sourcePtr_ == ' ') ++sourcePtr_;
            // Reads the argument; ActOnDirective finds it between tokenPtr_ and sourcePtr_.
            SimpleNextToken();
            include = ActOnDirective(directive);
        }
    } catch (...) {
        // The save made above must not outlive a failed directive, or a later PopState would meet
        // it instead of its own.
        DiscardNewestState();
        throw;
    }
    // PopState also puts back the saved conditional state, so what the directive has just set is
    // copied out first and restored afterwards.
    const std::int32_t level = ifDefLevel_;
    const std::uint32_t skipFlag = skipFlag_;
    PopState();
    ifDefLevel_ = level;
    skipFlag_ = skipFlag;
    const int result = ParseBraceComment();
    if (include) ParseIncludeFile(include->name, include->isInclude);
    return result;
}

// Runs on the directive's argument, the last token read.
std::optional<TModuleParser::IncludeRequest> TModuleParser::ActOnDirective(int directive) {
    // For $ELSE and $ENDIF this is just whatever token follows the name, and their cases ignore
    // it.
    const std::string argument(tokenPtr_, sourcePtr_);
    switch (directive) {
        case IDD_DEFINE:
            if (!IsLevelSkipped(ifDefLevel_) && !ignoreDefines_.Contains(argument)) {
                defines_.Add(argument);
            }
            break;
        case IDD_UNDEF:
            if (!IsLevelSkipped(ifDefLevel_)) defines_.Remove(argument);
            break;
        case IDD_IFDEF:
        case IDD_IFNDEF:
        case IDD_IFOPT: {
            // Levels run from 0 to 31, one per bit of skipFlag_. With 31 open as the innermost, 31
            // + 1 >= 32 holds and another conditional is refused before the level changes.
            if (ifDefLevel_ + 1 >= MaxIfDefLevel) {
                const std::string args[] = {std::to_string(MaxIfDefLevel)};
                ErrorFmt("Only %d nested levels of compiler directives are allowed", args);
            }
            ++ifDefLevel_;
            // Starts from the enclosing level, so a conditional inside a skipped region is skipped
            // without testing its symbol. For the outermost one this asks about level -1, which is
            // never skipped.
            bool skip = IsLevelSkipped(ifDefLevel_ - 1);
            if (!skip && directive == IDD_IFDEF) skip = !defines_.Contains(argument);
            if (!skip && directive == IDD_IFNDEF) skip = defines_.Contains(argument);
            // Written even when skip is false, because $ENDIF leaves the bit as it was and an
            // earlier conditional at this depth may have set it.
            SetLevelSkipped(ifDefLevel_, skip);
            break;
        }
        case IDD_ELSE:
            if (ifDefLevel_ < 0) {
                const std::string args[] = {"$ELSE"};
                ErrorFmt("Invalid compiler directive: \"%s\"", args);
            }
            // Flips the level only if the enclosing one is active. Inside a skipped region both
            // branches have to stay skipped.
            if (!(ifDefLevel_ > 0 && IsLevelSkipped(ifDefLevel_ - 1))) {
                SetLevelSkipped(ifDefLevel_, !IsLevelSkipped(ifDefLevel_));
            }
            break;
        case IDD_ENDIF:
            if (ifDefLevel_ < 0) {
                const std::string args[] = {"$ENDIF"};
                ErrorFmt("Invalid compiler directive: \"%s\"", args);
            }
            --ifDefLevel_;
            break;
        case IDD_I:
        case IDD_INCLUDE:
        case IDD_R:
        case IDD_RESOURCE: {
            // {$I+} and {$R-} are compiler switches, plain comments here.
            if (IsLevelSkipped(ifDefLevel_) || argument.starts_with('+') ||
                argument.starts_with('-')) {
                break;
            }
            // The argument token may be just the first part of a file name, so the reader returns
            // to its start and takes all the text up to the closing brace.
            const char* start = tokenPtr_;
            sourcePtr_ = start;
            AdvanceTo('}');
            return IncludeRequest{
                IncludeName(std::string_view(start, static_cast<std::size_t>(sourcePtr_ - start))),
                directive == IDD_I || directive == IDD_INCLUDE};
        }
        default:
            break;
    }
    return std::nullopt;
}

std::string TModuleParser::TokenString() {
    if (token_ != tokString) return TCustomQXParser::TokenString();
    // The literal is decoded from the source text between the token pointers, so ask for it before
    // reading the next token.
    return DecodePascalString(
        std::string_view(tokenPtr_, static_cast<std::size_t>(sourcePtr_ - tokenPtr_)));
}

std::string DecodePascalString(std::string_view literal) {
    std::string value;
    bool inQuotes = false;
    for (std::size_t i = 0; i < literal.size(); ++i) {
        const char c = literal[i];
        if (c == '\'') {
            // A doubled quote adds one quote and flips inQuotes twice: in 'it''s' the first of the
            // pair adds the quote and closes, the second opens again, and the s is still inside.
            if (inQuotes && i + 1 < literal.size() && literal[i + 1] == '\'') value += '\'';
            inQuotes = !inQuotes;
        } else if (c == '#' && !inQuotes) {
            unsigned code = 0;
            if (i + 1 < literal.size() && literal[i + 1] == '$') {
                ++i;
                while (i + 1 < literal.size() &&
                       cHexDigit.Contains(static_cast<unsigned char>(literal[i + 1]))) {
                    const char d = literal[++i];
                    // Setting bit 0x20 turns an upper-case letter into lower case, so both A and a
                    // give 10.
                    const unsigned digit = d <= '9' ? d - '0' : (d | 0x20) - 'a' + 10;
                    code = (code * 16 + digit) & 0xFFFFu;
                }
            } else {
                while (i + 1 < literal.size() &&
                       cDigit.Contains(static_cast<unsigned char>(literal[i + 1]))) {
                    code = (code * 10 + static_cast<unsigned>(literal[++i] - '0')) & 0xFFFFu;
                }
            }
            // Only the low byte is kept: #321 gives "A", as 321 - 256 = 65. Cutting code to 16
            // bits on the way stops it from overflowing and leaves that byte unchanged.
            value += static_cast<char>(code & 0xFFu);
        } else {
            value += c;
        }
    }
    return value;
}

}  // namespace koralind::script::tokenizer
