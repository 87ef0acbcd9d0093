#pragma once

#include <QSyntaxHighlighter>
#include <memory>
#include <string>
#include <vector>

namespace koralind::script::tokenizer {
class TStringsParser;
}

namespace koralind::app {

// Colours a report's text with the script engine's own tokenizer of its language (DelphiScript,
// VBScript or JavaScript; any other name is read as DelphiScript): reserved words, comments,
// strings, numbers and HTML tags. A comment left open at the end of a line goes on colouring the
// next lines, as the tokenizer reads them.
class TScriptHighlighter : public QSyntaxHighlighter {
public:
    explicit TScriptHighlighter(QTextDocument* document);
    ~TScriptHighlighter() override;

    void SetLanguage(const std::string& language);
    const std::string& Language() const { return language_; }

protected:
    void highlightBlock(const QString& text) override;

private:
    std::string language_;
    std::unique_ptr<script::tokenizer::TStringsParser> parser_;
    std::vector<std::string> line_;
};

}  // namespace koralind::app
