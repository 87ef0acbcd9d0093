/*
 * Reads Perl by giving the base tokenizer handlers for words, quotes, "#", numbers and
 * here-documents, chosen by parser state and first character. The constructor runs this setup. A
 * here-document can outlive its token: the terminator word stays in the object while
 * psPerlLongString stays in the parser state, and the two must be kept together from line to line
 * until the word turns up.
 */
#include "script/tokenizer/perl_parser.h"

#include <string_view>

#include "platform/class_info_builder.h"
#include "script/tokenizer/word_lists.h"

namespace koralind::script::tokenizer {
namespace {

constexpr CharSet kSigils("$%&@");
// The apostrophe is Perl's old package separator, so main'x is read as one word.
constexpr CharSet kPerlIdentChars = cOtherIdentChars | CharSet("'");

}  // namespace

TPerlParser::TPerlParser(platform::TComponent* owner) : TStringsParser(owner) {
    SetCaseSensitive(true);
    InitPerlSyntax();
}

const platform::TClassInfo& TPerlParser::StaticClassInfo() {
    static const platform::TClassInfo info =
        platform::TClassInfoBuilder<TPerlParser>("TPerlParser", &TStringsParser::StaticClassInfo())
            .Build();
    return info;
}

void TPerlParser::InitPerlSyntax() {
    SetResWords(PerlResWords());
    InitCommon();
    SetCharHandler(CharSet("'\""), static_cast<TParseProc>(&TPerlParser::ParsePerlQuote));
    SetCharHandler(CharSet("#"), static_cast<TParseProc>(&TPerlParser::ParsePerlHash));
    SetCharHandler(cFirstIdentChar, static_cast<TParseProc>(&TPerlParser::ParsePerlIdent));
    SetCharHandler(cDigit, &TCustomQXParser::ParseNumber);
    SetCharHandler(CharSet("<"), static_cast<TParseProc>(&TPerlParser::ParsePerlHereDoc));
    SetStateCharHandler({psPerlLongString}, cWhiteChar,
                        static_cast<TParseProc>(&TPerlParser::ParsePerlHereDocBody));
    SetStateCharHandler({psPerlLongString}, CharSet("\r"), &TCustomQXParser::ParseCR);
    SetStateCharHandler({psPerlLongString}, CharSet("\n"), &TCustomQXParser::ParseLF);
}

int TPerlParser::ParsePerlIdent() {
    ++sourcePtr_;
    SkipChars(kPerlIdentChars);
    return ReservedWordOrSymbol();
}

int TPerlParser::ParsePerlQuote() {
    const char quote = *sourcePtr_;
    if (sourcePtr_ > linePtr_ && kSigils.Contains(static_cast<unsigned char>(sourcePtr_[-1]))) {
        ++sourcePtr_;
        return tokWhiteChar;
    }
    // The first step passes the opening quote, each later one a quote with a backslash before it:
    // in 'a\'b' the scan stops at the second quote, steps on and ends at the third. Without a
    // closing quote the token ends with the line.
    do {
        ++sourcePtr_;
        if (!AdvanceTo(quote)) return tokString;
    } while (sourcePtr_[-1] == '\\');
    ++sourcePtr_;
    return tokString;
}

int TPerlParser::ParsePerlHash() {
    // In "$#name" this token is "#name", without the "$" before it. The test against linePtr_
    // keeps the look back inside the line.
    if (sourcePtr_ > linePtr_ && sourcePtr_[-1] == '$') {
        ++sourcePtr_;
        SkipChars(cOtherIdentChars);
        return ReservedWordOrSymbol();
    }
    return ParseLineComment();
}

int TPerlParser::ParsePerlHereDoc() {
    ++sourcePtr_;
    if (*sourcePtr_ != '<') return tokWhiteChar;
    const char* afterFirst = sourcePtr_;
    ++sourcePtr_;
    terminatorChars_ = cOtherIdentChars;
    if (*sourcePtr_ == '\'' || *sourcePtr_ == '"') {
        const char quote = *sourcePtr_;
        ++sourcePtr_;
        const char* start = sourcePtr_;
        const bool closed = AdvanceTo(quote);
        terminator_.assign(start, sourcePtr_);
        // Characters of a quoted word that identifiers lack are added here, so that the body scan
        // gathers them into the runs it compares.
        for (char c : terminator_) terminatorChars_.Add(static_cast<unsigned char>(c));
        if (closed) ++sourcePtr_;
    } else {
        const char* start = sourcePtr_;
        SkipChars(terminatorChars_);
        terminator_.assign(start, sourcePtr_);
    }
    // No word follows "<<", as in "1 << 2": the first "<" alone is taken, and the scan resumes at
    // the second.
    if (terminator_.empty()) {
        sourcePtr_ = afterFirst;
        return tokWhiteChar;
    }
    return ParsePerlHereDocBody();
}

int TPerlParser::ParsePerlHereDocBody() {
    while (!AtLineEnd(sourcePtr_)) {
        while (!AtLineEnd(sourcePtr_) &&
               !terminatorChars_.Contains(static_cast<unsigned char>(*sourcePtr_))) {
            ++sourcePtr_;
        }
        const char* start = sourcePtr_;
        while (!AtLineEnd(sourcePtr_) &&
               terminatorChars_.Contains(static_cast<unsigned char>(*sourcePtr_))) {
            ++sourcePtr_;
        }
        // Whole runs are compared: with EOF open, the line "EOFX EOF;" passes over EOFX, matches
        // EOF and leaves ";" to be read in psNormal.
        if (sourcePtr_ != start &&
            std::string_view(start, static_cast<std::size_t>(sourcePtr_ - start)) == terminator_) {
            terminator_.clear();
            parserState_ = psNormal;
            return tokString;
        }
    }
    parserState_ = psPerlLongString;
    return tokString;
}

}  // namespace koralind::script::tokenizer
