/*
 * Splits zero-terminated text into tokens through tables that map a parser state and a byte to a
 * handler method. SimpleNextToken sets tokenPtr_ to the read position sourcePtr_ and calls the
 * handler, which moves sourcePtr_ on; the token is the text between the two, and both are measured
 * from linePtr_. Looking ahead works by saving this position on the states_ stack, reading on and
 * restoring it. Handlers and reserved words are set up before reading, and syntax errors are
 * raised with the position of the current token.
 */
#include "script/tokenizer/custom_parser.h"

#include <charconv>
#include <cstring>

#include "platform/class_info_builder.h"
#include "platform/convert_error.h"
#include "script/tokenizer/parser_error.h"

namespace koralind::script::tokenizer {
namespace {

// The source of a tokenizer that has been given none.
constexpr const char* kEmptyText = "";

// Arguments are used up in order, whatever the conversion letter; one that is missing leaves
// nothing in its place. An unknown conversion and a % at the very end are copied as they stand, so
// "%s at 5%" with "x" gives "x at 5%".
std::string FormatMessage(std::string_view fmt, std::span<const std::string> args) {
    std::string result;
    std::size_t next = 0;
    for (std::size_t i = 0; i < fmt.size(); ++i) {
        if (fmt[i] != '%' || i + 1 == fmt.size()) {
            result += fmt[i];
            continue;
        }
        const char conversion = fmt[i + 1];
        if (conversion == '%') {
            result += '%';
            ++i;
        } else if (conversion == 's' || conversion == 'S' || conversion == 'd') {
            if (next < args.size()) result += args[next++];
            ++i;
        } else {
            result += fmt[i];
        }
    }
    return result;
}

}  // namespace

// The three pointers start at an empty text rather than null, so reading before a source is set
// gives tokEOF.
TCustomQXParser::TCustomQXParser(platform::TComponent* owner)
    : TSimpleParser(owner), linePtr_(kEmptyText), tokenPtr_(kEmptyText), sourcePtr_(kEmptyText) {}

TCustomQXParser::~TCustomQXParser() = default;

const platform::TClassInfo& TCustomQXParser::StaticClassInfo() {
    static const platform::TClassInfo info =
        platform::TClassInfoBuilder<TCustomQXParser>("TCustomQXParser",
                                                     &TSimpleParser::StaticClassInfo())
            .Boolean("CaseSensitive", &TCustomQXParser::CaseSensitive,
                     &TCustomQXParser::SetCaseSensitive)
            .String("Version", &TCustomQXParser::Version, &TCustomQXParser::SetVersion)
            .Event("OnGetColorData", "TGetColorDataEvent", &TCustomQXParser::OnGetColorData)
            .Build();
    return info;
}

// --- Source and position ---------------------------------------------------------------------

void TCustomQXParser::SetLinePtr(const char* text) {
    if (text == nullptr) text = kEmptyText;
    // The comparison is with the read position, not the line start: passing the pointer where
    // reading already stands keeps linePtr_, tokenPtr_ and the current token.
    if (text == sourcePtr_) return;
    linePtr_ = text;
    tokenPtr_ = text;
    sourcePtr_ = text;
    token_ = tokNone;
}

void TCustomQXParser::SetLinePtrCopy(std::string text) {
    // Copies are added, not replaced, because a saved state may still point into an earlier one.
    // Each is held by pointer, as a short string keeps its characters inside the object and would
    // move when the vector grows.
    ownedTexts_.push_back(std::make_unique<std::string>(std::move(text)));
    SetLinePtr(ownedTexts_.back()->c_str());
}

const char* TCustomQXParser::PointerInLine(std::ptrdiff_t offset) const {
    // Offsets are clamped to the line: with "ab", offset -1 gives the start, 1 the "b" and 5 the
    // closing zero. strnlen stops at that zero, so nothing behind it is read.
    if (offset <= 0) return linePtr_;
    return linePtr_ + ::strnlen(linePtr_, static_cast<std::size_t>(offset));
}

void TCustomQXParser::SetCharPos(std::int32_t value) {
    // Only the read position moves; the token's start and kind stay, so TokenString is not
    // meaningful until the next token is read.
    sourcePtr_ = PointerInLine(value);
}

void TCustomQXParser::SetTokenCharPos(std::int32_t value) {
    tokenPtr_ = PointerInLine(value);
}

void TCustomQXParser::SetLinePos(std::int32_t value) {
    UpdateLinePos(value);
}

// --- Reading tokens --------------------------------------------------------------------------

TParseProc TCustomQXParser::CharHandler(int state, unsigned char c) const {
    // A state without a table answers null just like a byte without a handler, and SimpleNextToken
    // then skips the byte.
    if (state < 0 || static_cast<std::size_t>(state) >= tables_.size()) return nullptr;
    return tables_[state][c];
}

int TCustomQXParser::SimpleNextToken() {
    int result;
    do {
        // Set anew in each round, so that skipped text does not become part of the token that
        // follows.
        tokenPtr_ = sourcePtr_;
        const unsigned char c = static_cast<unsigned char>(*sourcePtr_);
        // The read position stays on the zero byte, so further calls answer tokEOF again.
        if (c == 0) {
            result = tokEOF;
            break;
        }
        // Looked up in each round because a handler may change parserState_. A handler that
        // answers tokNone must have moved sourcePtr_ or changed the state, or this loop would not
        // end.
        const TParseProc handler = CharHandler(parserState_, c);
        if (handler == nullptr) {
            ++sourcePtr_;
            result = tokNone;
        } else {
            result = (this->*handler)();
        }
    } while (result == tokNone);
    token_ = result;
    return result;
}

int TCustomQXParser::NextToken() {
    return SimpleNextToken();
}

int TCustomQXParser::NextValidToken() {
    int result;
    do {
        // Ends at the end of the text too, since tokEOF is not a comment.
        result = NextToken();
    } while (result == tokComment);
    return result;
}

int TCustomQXParser::NextTokenStr(std::string& text) {
    const int result = NextToken();
    text = TokenString();
    return result;
}

int TCustomQXParser::NextValidTokenStr(std::string& text) {
    const int result = NextValidToken();
    text = TokenString();
    return result;
}

int TCustomQXParser::PeekToken() {
    PushState();
    // The kind is kept in a local because PopState puts the previous token back into token_.
    const int result = NextToken();
    PopState();
    return result;
}

int TCustomQXParser::PeekTokenStr(std::string& text) {
    PushState();
    const int result = NextTokenStr(text);
    PopState();
    return result;
}

int TCustomQXParser::PeekValidTokenStr(std::string& text) {
    PushState();
    const int result = NextValidTokenStr(text);
    PopState();
    return result;
}

int TCustomQXParser::SkipTokens(int count) {
    // A count of zero or less reads nothing and answers the current token's kind.
    int result = token_;
    for (int i = 0; i < count; ++i) result = NextToken();
    return result;
}

// The current token is tested first, so a parser already on the word does not move. The answer is
// false when the text ends before the word is found.
bool TCustomQXParser::SkipToResWord(int id) {
    while (!ParserEOF() && !IsTokenResWord(id)) NextToken();
    return !ParserEOF();
}

bool TCustomQXParser::SkipToChar(char c) {
    while (!ParserEOF() && !IsTokenChar(c)) NextToken();
    return !ParserEOF();
}

bool TCustomQXParser::IsNextTokenResWord(int id) {
    // The token is consumed even when the answer is false; IsPeekTokenResWord asks the same
    // without moving.
    NextToken();
    return IsTokenResWord(id);
}

bool TCustomQXParser::IsNextTokenChar(char c) {
    NextToken();
    return IsTokenChar(c);
}

bool TCustomQXParser::IsPeekTokenResWord(int id) {
    PushState();
    NextToken();
    const bool result = IsTokenResWord(id);
    PopState();
    return result;
}

void TCustomQXParser::CheckChar(char c) {
    if (!IsTokenChar(c)) {
        const std::string args[] = {std::string(1, c)};
        ErrorFmt("''%s'' expected", args);
    }
}

void TCustomQXParser::CheckNextChar(char c) {
    // Comments before the expected character are passed over, unlike in IsNextTokenChar.
    NextValidToken();
    CheckChar(c);
}

void TCustomQXParser::CheckResWord(int id) {
    if (IsTokenResWord(id)) return;
    // The id is an index into the sorted words; one outside the list is shown as a number instead
    // of being used to read past the end.
    const auto& words = SortedResWords();
    const std::string args[] = {
        id >= 0 && static_cast<std::size_t>(id) < words.size() ? words[id] : std::to_string(id)};
    ErrorFmt("%s expected", args);
}

void TCustomQXParser::CheckNextResWord(int id) {
    NextValidToken();
    CheckResWord(id);
}

std::string TCustomQXParser::TokenString() {
    // The raw source text, from the token's start up to the read position.
    return std::string(tokenPtr_, sourcePtr_);
}

// --- Errors ----------------------------------------------------------------------------------

void TCustomQXParser::Error(std::string_view message) {
    // The message is treated as a format without arguments, so "%%" gives one percent sign and
    // "%s" disappears.
    ErrorFmt(message, {});
}

void TCustomQXParser::ErrorFmt(std::string_view fmt, std::span<const std::string> args) {
    // The arguments are put into the message alone, so that a "%" in a file name or in the
    // error description stays as it is.
    throw EParserError(FormatMessage(fmt, args) + " at Line:" + std::to_string(linePos_ + 1) +
                       ", Char:" + std::to_string(TokenCharPos() + 1) + ". " + GetErrorDesc());
}

TErrorPoint TCustomQXParser::GetErrorPoint() const {
    // Positions are kept from 0 and reported from 1, as in the text of ErrorFmt.
    return TErrorPoint{TokenCharPos() + 1, linePos_ + 1};
}

// --- Saved states ----------------------------------------------------------------------------

const platform::TClassInfo& TTokenData::StaticClassInfo() {
    static const platform::TClassInfo info =
        platform::TClassInfoBuilder<TTokenData>("TTokenData", &TObject::StaticClassInfo()).Build();
    return info;
}

std::unique_ptr<TTokenData> TCustomQXParser::CreateTokenData() const {
    return std::make_unique<TTokenData>();
}

int TCustomQXParser::PushStateWith(bool soft) {
    std::unique_ptr<TTokenData> data;
    if (spareStates_.empty()) {
        data = CreateTokenData();
    } else {
        // A reused object still holds the values of its former save, so StateToTokenData has to
        // write every field that TokenDataToState reads.
        data = std::move(spareStates_.back());
        spareStates_.pop_back();
    }
    StateToTokenData(*data);
    data->Soft = soft;
    states_.push_back(std::move(data));
    // The number to hand to SetInternalState for returning to this save.
    return InternalState();
}

int TCustomQXParser::PushState() {
    return PushStateWith(false);
}

int TCustomQXParser::SoftPushState() {
    return PushStateWith(true);
}

bool TCustomQXParser::PopSingleState() {
    // states_ must not be empty here; the callers check that first.
    std::unique_ptr<TTokenData> data = std::move(states_.back());
    states_.pop_back();
    TokenDataToState(*data);
    // Runs after the position is restored, so what it undoes sees the state being returned to.
    data->ProcessSinglePop();
    // Read before the object moves to the spares, because data is null afterwards.
    const bool soft = data->Soft;
    spareStates_.push_back(std::move(data));
    return soft;
}

void TCustomQXParser::DiscardNewestState() {
    // Forgets the save without going back to it: the position stays and ProcessSinglePop is not
    // run.
    if (!states_.empty()) states_.pop_back();
}

int TCustomQXParser::PopState() {
    if (states_.empty()) Error("Token list is empty");
    // Soft saves on top are popped along with the first hard one below them. With hard, soft, soft
    // on the stack all three go and the position is that of the hard save; if there are only soft
    // ones, the stack is emptied.
    while (PopSingleState() && !states_.empty()) {
    }
    return token_;
}

bool TCustomQXParser::SoftPopState() {
    if (states_.empty()) Error("Token list is empty");
    // The newest save is soft: it is taken off the stack and restored.
    if (states_.back()->Soft) {
        PopSingleState();
        return true;
    }
    // Hard saves lie on top, so the nearest soft one is restored but nothing is popped. With soft
    // A below hard B the position becomes A's, both saves remain, and false tells the caller so.
    for (auto it = states_.rbegin(); it != states_.rend(); ++it) {
        if ((*it)->Soft) {
            TokenDataToState(**it);
            return false;
        }
    }
    Error("Token list is empty");
}

// Going back one save at a time lets every discarded save undo what it recorded (an include
// opened after save n is closed again), so the position and the include stack agree.
void TCustomQXParser::SetInternalState(int n) {
    // Save n itself is popped as well, which puts the parser where it was when that save was made.
    // A negative n pops nothing.
    if (n > InternalState()) Error("State is in future");
    while (n >= 0 && InternalState() >= n) PopSingleState();
}

void TCustomQXParser::StateToTokenData(TTokenData& data) const {
    data.IfDefLevel = ifDefLevel_;
    data.SkipFlag = skipFlag_;
    data.Token = token_;
    data.ParserState = parserState_;
    data.LinePos = linePos_;
    // Kept as distances from the line start, so that restoring goes through PointerInLine and
    // stays within the line.
    data.SourceOffset = sourcePtr_ - linePtr_;
    data.TokenOffset = tokenPtr_ - linePtr_;
    data.LinePtr = linePtr_;
    data.ResWordID = resWordID_;
}

void TCustomQXParser::TokenDataToState(const TTokenData& data) {
    ifDefLevel_ = data.IfDefLevel;
    skipFlag_ = data.SkipFlag;
    UpdateLinePos(data.LinePos);
    // Straight into the field: the setter ignores the pointer SourcePtr holds, which is the
    // saved line start whenever the save was made at a line's start.
    linePtr_ = data.LinePtr != nullptr ? data.LinePtr : kEmptyText;
    UpdateLinePtr();
    // Has to follow the assignment of linePtr_, because PointerInLine counts from it.
    sourcePtr_ = PointerInLine(data.SourceOffset);
    tokenPtr_ = PointerInLine(data.TokenOffset);
    token_ = data.Token;
    parserState_ = data.ParserState;
    resWordID_ = data.ResWordID;
}

// --- Configuration ---------------------------------------------------------------------------

void TCustomQXParser::SetResWords(std::vector<std::string> words) {
    resWords_ = std::move(words);
    ChangeSettings();
}

void TCustomQXParser::SetCaseSensitive(bool value) {
    if (value == caseSensitive_) return;
    caseSensitive_ = value;
    ChangeSettings();
}

void TCustomQXParser::ChangeSettings() {
    // The word table is rebuilt before the notification, so that listeners already find the new
    // words.
    UpdateSettings();
    NotifySettingsChanged();
}

void TCustomQXParser::UpdateSettings() {
    const platform::TComponentState state = ComponentState();
    // While the component is being loaded its properties arrive one by one; the rebuild is left to
    // Loaded, which does it once for all of them.
    if (state.Contains(platform::TComponentStateFlag::csLoading) ||
        state.Contains(platform::TComponentStateFlag::csReading)) {
        return;
    }
    words_.Build(resWords_);
}

void TCustomQXParser::Loaded() {
    TSimpleParser::Loaded();
    UpdateSettings();
}

void TCustomQXParser::SetCharHandler(const CharSet& chars, TParseProc handler) {
    SetStateCharHandler({psNormal}, chars, handler);
}

void TCustomQXParser::SetStateCharHandler(std::initializer_list<int> states, const CharSet& chars,
                                          TParseProc handler) {
    for (int state : states) {
        // Negative states have no table and are passed over.
        if (state < 0) continue;
        if (static_cast<std::size_t>(state) >= tables_.size()) {
            // New tables hold only null handlers, so their bytes are skipped until set. Setting
            // state 2 first creates tables 0, 1 and 2.
            tables_.resize(state + 1, HandlerTable{});
        }
        HandlerTable& table = tables_[state];
        for (unsigned c = 0; c < 256; ++c) {
            // A later call replaces the handler of an earlier one for the same byte, so a wide set
            // such as cAnyChar must be registered before the narrower ones.
            if (chars.Contains(static_cast<unsigned char>(c))) table[c] = handler;
        }
    }
}

// --- Colouring -------------------------------------------------------------------------------

void TCustomQXParser::DoGetColorData(int tokenKind, const std::string& tokenText,
                                     std::string& piece) {
    if (!OnGetColorData) return;
    OnGetColorData(this, tokenKind, tokenText, piece);
    // The event may leave a piece of another length; cutting or filling it to the token's length
    // keeps the colours in step with the text.
    piece.resize(tokenText.size(), static_cast<char>(tokenKind));
}

int TCustomQXParser::ColorString(const std::string& text, int state, std::string& colours) {
    // An empty colours string means that no colouring is wanted; the state then passes through
    // unchanged.
    if (text.empty() || colours.empty()) return state;
    parserState_ = state;
    linePtr_ = tokenPtr_ = sourcePtr_ = text.c_str();
    // One byte for each byte of the text. Bytes that belong to no token keep 0, and the others
    // receive their token's kind or what the event put there.
    colours.assign(text.size(), '\0');
    while (SimpleNextToken() != tokEOF) {
        const std::size_t start = static_cast<std::size_t>(tokenPtr_ - linePtr_);
        const std::size_t length = static_cast<std::size_t>(sourcePtr_ - tokenPtr_);
        std::string piece(length, static_cast<char>(token_));
        if (OnGetColorData) DoGetColorData(token_, std::string(tokenPtr_, sourcePtr_), piece);
        colours.replace(start, length, piece);
    }
    // The caller passes this state in with the following line, so a construct left open at the end
    // of this one goes on there.
    const int finalState = parserState_;
    // The text is the caller's; the tokenizer must not keep pointing into it.
    linePtr_ = tokenPtr_ = sourcePtr_ = kEmptyText;
    token_ = tokNone;
    return finalState;
}

// --- Conversion ------------------------------------------------------------------------------

double GetFloatFromString(std::string_view text) {
    std::string_view digits = text;
    while (!digits.empty() && static_cast<unsigned char>(digits.front()) <= ' ') {
        digits.remove_prefix(1);
    }
    while (!digits.empty() && static_cast<unsigned char>(digits.back()) <= ' ') {
        digits.remove_suffix(1);
    }
    // from_chars accepts a leading minus but no plus, so the plus is removed here: " +1.5e3 "
    // gives 1500.
    if (!digits.empty() && digits.front() == '+') digits.remove_prefix(1);
    const std::string_view unsignedPart =
        !digits.empty() && digits.front() == '-' ? digits.substr(1) : digits;
    // from_chars also reads "inf" and "nan", which are no numbers of a script.
    if (unsignedPart.empty() ||
        !(cDigit.Contains(unsignedPart.front()) || unsignedPart.front() == '.')) {
        platform::RaiseInvalidText(text, "floating point value");
    }
    double value = 0;
    const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), value,
                                              std::chars_format::general);
    // Text left over, as in "1.5x", is refused, and so is a value out of range such as "1e999".
    if (error != std::errc() || end != digits.data() + digits.size()) {
        platform::RaiseInvalidText(text, "floating point value");
    }
    return value;
}

}  // namespace koralind::script::tokenizer
