/*
 * Reads Python by giving the base tokenizer handlers for words, numbers, "#" comments and both
 * kinds of quote. An opening handler tells three quotes from one: the first go to ScanLongString,
 * the others to the base's string handlers. A long string still open at the line's end leaves
 * psString or psCString behind, and that state routes the next line back to ScanLongString with
 * the same quote.
 */
#include "script/tokenizer/python_parser.h"

#include "platform/class_info_builder.h"
#include "script/tokenizer/word_lists.h"

namespace koralind::script::tokenizer {

TPythonParser::TPythonParser(platform::TComponent* owner) : TStringsParser(owner) {
    InitPythonSyntax();
}

const platform::TClassInfo& TPythonParser::StaticClassInfo() {
    static const platform::TClassInfo info =
        platform::TClassInfoBuilder<TPythonParser>("TPythonParser",
                                                   &TStringsParser::StaticClassInfo())
            .Build();
    return info;
}

void TPythonParser::InitPythonSyntax() {
    SetResWords(PythonResWords());
    InitCommon();
    SetCharHandler(cDigit, &TCustomQXParser::ParseNumber);
    SetCharHandler(cFirstIdentChar, &TCustomQXParser::ParseIdent);
    SetCharHandler(CharSet("\""), static_cast<TParseProc>(&TPythonParser::ParsePythonCStrConst));
    SetCharHandler(CharSet("'"), static_cast<TParseProc>(&TPythonParser::ParsePythonStrConst));
    SetCharHandler(CharSet("#"), &TCustomQXParser::ParseLineComment);
    SetStateCharHandler({psString}, cWhiteChar,
                        static_cast<TParseProc>(&TPythonParser::ParsePythonStrConstEnd));
    SetStateCharHandler({psCString}, cWhiteChar,
                        static_cast<TParseProc>(&TPythonParser::ParsePythonCStrConstEnd));
    SetStateCharHandler({psString, psCString}, CharSet("\r"), &TCustomQXParser::ParseCR);
    SetStateCharHandler({psString, psCString}, CharSet("\n"), &TCustomQXParser::ParseLF);
}

// All three opening quotes are taken before the closing ones are looked for, so that ''''''
// is one empty string.
int TPythonParser::ParsePythonStrConst() {
    // The third character is read only when the second is a quote, so the test does not look
    // beyond the terminating 0.
    if (sourcePtr_[1] == '\'' && sourcePtr_[2] == '\'') {
        sourcePtr_ += 3;
        return ScanLongString('\'');
    }
    return ParsePascalString();
}

int TPythonParser::ParsePythonCStrConst() {
    if (sourcePtr_[1] == '"' && sourcePtr_[2] == '"') {
        sourcePtr_ += 3;
        return ScanLongString('"');
    }
    return ParseCString();
}

int TPythonParser::ParsePythonStrConstEnd() {
    return ScanLongString('\'');
}

int TPythonParser::ParsePythonCStrConstEnd() {
    return ScanLongString('"');
}

// The state alone remembers the opening quote, which lets one handler serve both states; whatever
// is not psCString is taken as "'".
int TPythonParser::ParseUniPythonStrConstEnd() {
    return ScanLongString(parserState_ == psCString ? '"' : '\'');
}

int TPythonParser::ScanLongString(char quote) {
    for (;;) {
        // At the line's end the piece read so far is a token of its own, and the state records
        // which quote the next line has to look for.
        if (!AdvanceTo(quote)) {
            parserState_ = quote == '\'' ? psString : psCString;
            return tokString;
        }
        ++sourcePtr_;
        // Only one quote is passed before the test, so shorter runs stay text: in a""b""" the
        // first two quotes each fail it, and the third, followed by two more, closes the string.
        if (sourcePtr_[0] == quote && sourcePtr_[1] == quote) {
            sourcePtr_ += 2;
            parserState_ = psNormal;
            return tokString;
        }
    }
}

}  // namespace koralind::script::tokenizer
