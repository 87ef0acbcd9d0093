#pragma once

#include "script/tokenizer/strings_parser.h"

namespace koralind::script::tokenizer {

// Line-based tokenizers of the languages; each loads its syntax when it is created. The
// C-family ones and Perl compare reserved words with regard to case, the others without.

// Pascal syntax: DelphiScript scripts, the page producer's script blocks, used-unit lists.
class TDelphiParser : public TStringsParser {
public:
    explicit TDelphiParser(platform::TComponent* owner = nullptr);
    static const platform::TClassInfo& StaticClassInfo();
    const platform::TClassInfo& ClassInfo() const override { return StaticClassInfo(); }
};

// Form text.
class TDFMParser : public TStringsParser {
public:
    explicit TDFMParser(platform::TComponent* owner = nullptr);
    static const platform::TClassInfo& StaticClassInfo();
    const platform::TClassInfo& ClassInfo() const override { return StaticClassInfo(); }
};

class TVBScriptParser : public TStringsParser {
public:
    explicit TVBScriptParser(platform::TComponent* owner = nullptr);
    static const platform::TClassInfo& StaticClassInfo();
    const platform::TClassInfo& ClassInfo() const override { return StaticClassInfo(); }
};

class TJavaScriptParser : public TStringsParser {
public:
    explicit TJavaScriptParser(platform::TComponent* owner = nullptr);
    static const platform::TClassInfo& StaticClassInfo();
    const platform::TClassInfo& ClassInfo() const override { return StaticClassInfo(); }
};

class TCParser : public TStringsParser {
public:
    explicit TCParser(platform::TComponent* owner = nullptr);
    static const platform::TClassInfo& StaticClassInfo();
    const platform::TClassInfo& ClassInfo() const override { return StaticClassInfo(); }
};

class TCPPParser : public TCParser {
public:
    explicit TCPPParser(platform::TComponent* owner = nullptr);
    static const platform::TClassInfo& StaticClassInfo();
    const platform::TClassInfo& ClassInfo() const override { return StaticClassInfo(); }
};

// The SQL of the database engine: "--" and /* */ comments, both kinds of quotes.
class TSqlParser : public TStringsParser {
public:
    explicit TSqlParser(platform::TComponent* owner = nullptr);
    static const platform::TClassInfo& StaticClassInfo();
    const platform::TClassInfo& ClassInfo() const override { return StaticClassInfo(); }
    void InitSqlSyntax();
};

// HTML as the page producer walks it: "<" and the tag name form one tokHtmlTag, attribute names
// inside a tag are tokHtmlParam, the closing ">" is a tokHtmlTag again.
class THTMLParser : public TStringsParser {
public:
    explicit THTMLParser(platform::TComponent* owner = nullptr);
    static const platform::TClassInfo& StaticClassInfo();
    const platform::TClassInfo& ClassInfo() const override { return StaticClassInfo(); }
    void InitHTMLSyntax();
};

}  // namespace koralind::script::tokenizer
