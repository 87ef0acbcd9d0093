#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <initializer_list>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "script/tokenizer/char_sets.h"
#include "script/tokenizer/parser_constants.h"
#include "script/tokenizer/reserved_words.h"
#include "script/tokenizer/simple_parser.h"

namespace koralind::script::tokenizer {

class TCustomQXParser;

// A character handler: starts with SourcePtr on the first character of its token, leaves it
// just after the token, may change ParserState, and returns the token kind, or tokNone for text
// to be skipped. Every handler is a member of the tokenizer (derived classes' handlers are cast
// to this type and run on objects of their class only).
using TParseProc = int (TCustomQXParser::*)();

// The colour hook: may replace piece, which arrives filled with the token kind, one byte per byte
// of the token's text.
using TGetColorDataEvent = std::function<void(platform::TObject* sender, int tokenKind,
                                              const std::string& tokenText, std::string& piece)>;

// The column (1-based) and line (1-based) an error names.
struct TErrorPoint {
    std::int32_t Column = 0;
    std::int32_t Line = 0;
};

// One saved position of a tokenizer (PushState). Offsets are kept relative to the line, so a
// line-based tokenizer can reload its line when the position is restored.
class TTokenData : public platform::TObject {
public:
    static const platform::TClassInfo& StaticClassInfo();
    const platform::TClassInfo& ClassInfo() const override { return StaticClassInfo(); }

    TTokenData() = default;
    TTokenData(const TTokenData&) = delete;
    TTokenData& operator=(const TTokenData&) = delete;
    virtual ~TTokenData() = default;

    // Called when the item is popped, after its position is restored. A popped item may be
    // filled again by a later push, so it leaves nothing behind that the push does not set.
    virtual void ProcessSinglePop() {}

    std::int32_t IfDefLevel = -1;
    std::uint32_t SkipFlag = 0;
    int Token = tokNone;
    int ParserState = psNormal;
    std::int32_t LinePos = 0;
    std::ptrdiff_t SourceOffset = 0;
    std::ptrdiff_t TokenOffset = 0;
    const char* LinePtr = nullptr;
    int ResWordID = -1;
    bool Soft = false;
};

// The table-driven tokenizer engine. For every parser state it holds a table of 256 character
// handlers; a language is nothing but a reserved-word list and the handlers its loader puts in
// those tables (language_syntaxes.cpp). Scanning is one table lookup per token start: a
// character without a handler in the current state is skipped.
//
// The source is a zero-terminated text the tokenizer does not own. Three pointers walk it:
// LinePtr (start of the current line), TokenPtr (start of the last token) and SourcePtr (the
// next character). Positions reported outward are 0-based line (LinePos) and column (CharPos,
// TokenCharPos).
//
// Look-ahead: PushState saves the position, PopState goes back to it. Soft saves (SoftPushState)
// mark positions that a later hard PopState drops on its way down; the include reader uses them
// to come back after an include file.
class TCustomQXParser : public TSimpleParser {
public:
    explicit TCustomQXParser(platform::TComponent* owner);
    ~TCustomQXParser() override;

    static const platform::TClassInfo& StaticClassInfo();
    const platform::TClassInfo& ClassInfo() const override { return StaticClassInfo(); }

    // --- Source and position -------------------------------------------------------------
    const char* LinePtr() const { return linePtr_; }
    const char* TokenPtr() const { return tokenPtr_; }
    const char* SourcePtr() const { return sourcePtr_; }
    // Makes text (zero-terminated, not copied, not owned; nullptr is an empty text) the source:
    // all three pointers at its start, Token tokNone. The pointer SourcePtr holds changes nothing.
    void SetLinePtr(const char* text);
    // SetLinePtr on a copy of text that the tokenizer keeps for its life (saved positions may
    // still point into an earlier one): for callers, such as scripts, whose text does not last.
    void SetLinePtrCopy(std::string text);
    std::int32_t CharPos() const { return static_cast<std::int32_t>(sourcePtr_ - linePtr_); }
    std::int32_t TokenCharPos() const { return static_cast<std::int32_t>(tokenPtr_ - linePtr_); }
    // Move the pointer to that column of the current line, kept within the line's text.
    void SetCharPos(std::int32_t value);
    void SetTokenCharPos(std::int32_t value);
    virtual void SetLinePos(std::int32_t value);
    // Repositions LinePtr after a line change; a line-based tokenizer reloads its line.
    virtual void UpdateLinePtr() {}

    int ParserState() const { return parserState_; }
    void SetParserState(int state) { parserState_ = state; }
    int Token() const { return token_; }
    int ResWordID() const { return resWordID_; }
    bool UnterminatedString() const { return unterminatedString_; }
    std::int32_t IfDefLevel() const { return ifDefLevel_; }
    std::uint32_t SkipFlag() const { return skipFlag_; }

    // --- Reading tokens --------------------------------------------------------------------
    // One token through the handler tables, within the current source.
    int SimpleNextToken();
    // The next token of the whole input: derived readers cross lines, skip conditional regions
    // and leave include files.
    virtual int NextToken();
    // NextToken, passing over comments.
    int NextValidToken();
    int NextTokenStr(std::string& text);
    int NextValidTokenStr(std::string& text);
    // The next token without consuming it.
    int PeekToken();
    int PeekTokenStr(std::string& text);
    int PeekValidTokenStr(std::string& text);
    // NextToken count times; the last kind, or Token() when count is 0.
    int SkipTokens(int count);
    // Read on until the current token is the reserved word / the single character; false at
    // the end of input.
    bool SkipToResWord(int id);
    bool SkipToChar(char c);
    bool ParserEOF() const { return token_ == tokEOF; }
    bool IsTokenResWord(int id) const { return token_ == tokResWord && resWordID_ == id; }
    bool IsTokenChar(char c) const { return token_ == tokWhiteChar && *tokenPtr_ == c; }
    bool IsNextTokenResWord(int id);
    bool IsNextTokenChar(char c);
    bool IsPeekTokenResWord(int id);
    // Raise "''%s'' expected" / "%s expected" unless the current token is c / the word id.
    void CheckChar(char c);
    void CheckNextChar(char c);
    void CheckResWord(int id);
    void CheckNextResWord(int id);
    // The text of the last token; a module reader decodes Pascal string literals.
    virtual std::string TokenString();

    // --- Errors ----------------------------------------------------------------------------
    // Raise EParserError with the message, the place of the last token and GetErrorDesc. In fmt,
    // %s, %S and %d each take the next of args; %% is a percent sign.
    [[noreturn]] void Error(std::string_view message);
    [[noreturn]] void ErrorFmt(std::string_view fmt, std::span<const std::string> args);
    // Text appended to every error message.
    virtual std::string GetErrorDesc() const { return {}; }
    // (TokenCharPos + 1, LinePos + 1).
    virtual TErrorPoint GetErrorPoint() const;

    // --- Saved states ----------------------------------------------------------------------
    int PushState();
    int SoftPushState();
    // Restores the newest hard save, dropping the soft ones above it; raises "Token list is
    // empty" when nothing is saved. Returns Token().
    int PopState();
    // Pops the newest save when it is soft (true); else goes back to the newest soft save
    // without removing it (false).
    bool SoftPopState();
    // Index of the newest save, -1 when none.
    int InternalState() const { return static_cast<int>(states_.size()) - 1; }
    // Goes back to save n, which is discarded with every newer one; "State is in future" when
    // n is beyond the newest.
    void SetInternalState(int n);
    virtual void StateToTokenData(TTokenData& data) const;
    virtual void TokenDataToState(const TTokenData& data);

    // --- Configuration ---------------------------------------------------------------------
    const std::vector<std::string>& ResWords() const { return resWords_; }
    void SetResWords(std::vector<std::string> words);
    const std::vector<std::string>& SortedResWords() const { return words_.Sorted(); }
    bool CaseSensitive() const { return caseSensitive_; }
    void SetCaseSensitive(bool value);
    // Rebuilds the reserved-word lookup (not while loading from a form stream).
    virtual void UpdateSettings();
    void SetCharHandler(const CharSet& chars, TParseProc handler);
    void SetStateCharHandler(std::initializer_list<int> states, const CharSet& chars,
                             TParseProc handler);
    // The handler of c in state, or nullptr.
    TParseProc CharHandler(int state, unsigned char c) const;

    virtual void InitCommon();
    void InitDelphiSyntax();
    void InitDFMSyntax();
    void InitVBSyntax();
    void InitJSSyntax();
    void InitJScrSyntax();
    void InitCSyntax();
    void InitCppSyntax();

    const std::string& Version() const { return version_; }
    void SetVersion(std::string value) { version_ = std::move(value); }
    TGetColorDataEvent OnGetColorData;

    int ColorString(const std::string& text, int state, std::string& colours) override;

    // --- Handlers (language_syntaxes.cpp), public so that users can put them in tables -------
    int ParseSingleChar();
    int ParseCR();
    int ParseLF();
    int ParseIdent();
    int ParsePascalIdent();
    int ParseVBIdent();
    int ParseNumber();
    int ParsePascalHex();
    int ParseCHex();
    int ParseCNumber();
    int ParseCHexWithSuffix();
    int ParsePascalString();
    int ParseCharCode();
    int ParseDoubleQuoteString();
    int ParseCString();
    int ParseLineComment();
    // The brace comment; a module reader adds conditional directives.
    virtual int ParseComment();
    int ParsePascalSlash();
    int ParsePascalParen();
    int ParseStarParenComment();
    int ParseCSlash();
    int ParseStarSlashComment();
    int ParsePreProcessor();
    int ParseVBAmpersand();
    int ParseSqlMinus();
    int ParseHtmlTag();
    int ParseHtmlComment();
    int ParseHtmlParam();
    int ParseHtmlTagEnd();
    int ParseAsmText();
    int ParseAsmSlash();
    int ParseAsmBrace();
    int ParseAsmParen();
    int ParseAsmStarParen();

    // Runs OnGetColorData on piece (filled with the token kind) and fits the piece to the
    // token's length: cut when longer, padded with the kind when shorter.
    virtual void DoGetColorData(int tokenKind, const std::string& tokenText, std::string& piece);

protected:
    void Loaded() override;
    virtual std::unique_ptr<TTokenData> CreateTokenData() const;

    // Handler helpers over the source buffer.
    static bool AtLineEnd(const char* p) { return !cValidChar.Contains(*p); }
    // Moves SourcePtr to c or to the end of the line; true when c was found.
    bool AdvanceTo(char c);
    void SkipChars(const CharSet& chars);
    // The rest of a comment that ends in "*" and closer, over lines (psComment2 until found).
    int ParseStarComment(char closer);
    // Looks the text from TokenPtr to SourcePtr up: tokResWord (ResWordID set) or tokSymbol.
    int ReservedWordOrSymbol();
    // Consumes a Pascal string and the character codes joined to it, from "'" or "#".
    int ScanPascalStringRun();
    // The engine's brace comment, whatever an override adds.
    int ParseBraceComment();
    // SourcePtr and TokenPtr at offset from LinePtr, kept within the line's text.
    const char* PointerInLine(std::ptrdiff_t offset) const;
    // Removes the newest save, restores it and runs its ProcessSinglePop; whether it was soft.
    bool PopSingleState();
    // Drops the newest save without going back to it (after an error inside a look-ahead).
    void DiscardNewestState();
    const std::vector<std::unique_ptr<TTokenData>>& SavedStates() const { return states_; }
    TTokenData& SavedState(std::size_t index) { return *states_[index]; }
    void ChangeSettings();

    const char* linePtr_;
    const char* tokenPtr_;
    const char* sourcePtr_;
    int parserState_ = psNormal;
    int token_ = tokNone;
    int resWordID_ = -1;
    bool unterminatedString_ = false;
    std::int32_t ifDefLevel_ = -1;
    std::uint32_t skipFlag_ = 0;
    // Position of VBScript's "REM" in the sorted words, -1 elsewhere.
    int remWordID_ = -1;

private:
    using HandlerTable = std::array<TParseProc, 256>;

    int PushStateWith(bool soft);

    std::vector<HandlerTable> tables_;
    std::vector<std::string> resWords_;
    ReservedWordTable words_;
    bool caseSensitive_ = false;
    std::vector<std::unique_ptr<TTokenData>> states_;
    // Popped saves kept for the next push: a compiler looks ahead at almost every token.
    std::vector<std::unique_ptr<TTokenData>> spareStates_;
    std::string version_ = "1.0";
    std::vector<std::unique_ptr<std::string>> ownedTexts_;
};

// Text to real number with "." as the decimal separator whatever the format settings say;
// raises platform::EConvertError for text that is no number.
double GetFloatFromString(std::string_view text);

}  // namespace koralind::script::tokenizer
