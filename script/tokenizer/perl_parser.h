#pragma once

#include <string>

#include "script/tokenizer/strings_parser.h"

namespace koralind::script::tokenizer {

// Perl: "#" comments, "$#name", quotes after a sigil ("$'" is "$" and "'"), and here-documents
// ("<<EOF" up to a later word EOF), whose body is read in psPerlLongString.
class TPerlParser : public TStringsParser {
public:
    explicit TPerlParser(platform::TComponent* owner = nullptr);
    static const platform::TClassInfo& StaticClassInfo();
    const platform::TClassInfo& ClassInfo() const override { return StaticClassInfo(); }

    void InitPerlSyntax();

    int ParsePerlIdent();
    int ParsePerlQuote();
    int ParsePerlHash();
    int ParsePerlHereDoc();
    int ParsePerlHereDocBody();

    // The word that ends the open here-document; empty when none is open.
    const std::string& HereDocTerminator() const { return terminator_; }

private:
    std::string terminator_;
    CharSet terminatorChars_;
};

}  // namespace koralind::script::tokenizer
