/*
 * Colours one text block at a time with the tokenizer of the chosen language. highlightBlock puts
 * the block into line_, resets parser_ and gives it the state the previous block ended in, then
 * turns each token's byte range into UTF-16 positions for setFormat. The state left at the end is
 * stored on the block, which is how an open construct reaches the next line. SetLanguage swaps the
 * parser and colours the document again.
 */
#include "app/preview/script_highlighter.h"

#include <QColor>
#include <QTextCharFormat>

#include "platform/text_compare.h"
#include "script/tokenizer/language_parsers.h"
#include "script/tokenizer/parser_constants.h"

namespace koralind::app {
namespace {

namespace tk = script::tokenizer;

std::unique_ptr<tk::TStringsParser> ParserFor(const std::string& language) {
    if (platform::SameText(language, "VBScript")) return std::make_unique<tk::TVBScriptParser>();
    if (platform::SameText(language, "JavaScript"))
        return std::make_unique<tk::TJavaScriptParser>();
    return std::make_unique<tk::TDelphiParser>();
}

// Tokens without a case come back as an empty format, which highlightBlock recognises by the
// missing foreground brush.
QTextCharFormat FormatOf(int token) {
    QTextCharFormat format;
    switch (token) {
        case tk::tokResWord:
            format.setForeground(QColor(0x00, 0x00, 0x80));
            format.setFontWeight(QFont::Bold);
            break;
        case tk::tokComment:
            format.setForeground(QColor(0x00, 0x80, 0x00));
            format.setFontItalic(true);
            break;
        case tk::tokString:
            format.setForeground(QColor(0x80, 0x00, 0x00));
            break;
        case tk::tokInteger:
        case tk::tokFloat:
            format.setForeground(QColor(0x00, 0x80, 0x80));
            break;
        case tk::tokHtmlTag:
            format.setForeground(QColor(0x80, 0x00, 0x80));
            break;
        case tk::tokHtmlParam:
            format.setForeground(QColor(0x80, 0x80, 0x00));
            break;
        case tk::tokPreProcessor:
            format.setForeground(QColor(0x80, 0x80, 0x80));
            break;
        default:
            break;
    }
    return format;
}

// The tokenizer counts bytes of UTF-8; the editor counts UTF-16 units.
int Units(const std::string& line, std::int32_t bytes) {
    // The byte count is capped at the line's length before decoding. For "éa", 2 bytes give 1 unit
    // and 3 bytes give 2.
    return static_cast<int>(
        QString::fromUtf8(line.data(), std::min<qsizetype>(bytes, line.size())).size());
}

}  // namespace

// language_ is declared before parser_, so it is already constructed when ParserFor reads it.
// line_ starts with the one element that highlightBlock overwrites.
TScriptHighlighter::TScriptHighlighter(QTextDocument* document)
    : QSyntaxHighlighter(document), parser_(ParserFor(language_)), line_(1) {}

TScriptHighlighter::~TScriptHighlighter() = default;

void TScriptHighlighter::SetLanguage(const std::string& language) {
    if (platform::SameText(language, language_) && !language_.empty()) return;
    language_ = language;
    parser_ = ParserFor(language);
    // Must follow the parser swap, since this runs highlightBlock over the document again.
    rehighlight();
}

void TScriptHighlighter::highlightBlock(const QString& text) {
    line_[0] = text.toStdString();
    parser_->SetStrings(&line_);
    parser_->ResetParser();
    // Qt reports -1 when there is no previous block or it has no state yet; the parser then starts
    // from 0.
    parser_->SetParserState(std::max(previousBlockState(), 0));
    for (int token = parser_->NextToken(); token != tk::tokEOF; token = parser_->NextToken()) {
        const QTextCharFormat format = FormatOf(token);
        if (!format.hasProperty(QTextFormat::ForegroundBrush)) continue;
        const int start = Units(line_[0], parser_->TokenCharPos());
        const int end = Units(line_[0], parser_->CharPos());
        if (end > start) setFormat(start, end - start, format);
        // line_ holds a single string, so a line position above 0 is beyond this block's text. The
        // check comes after setFormat so that the token just read is still coloured.
        if (parser_->LinePos() > 0) break;
    }
    // Qt goes on to highlight the following block when this value differs from the one stored
    // before, so opening or closing a comment recolours the lines below.
    setCurrentBlockState(parser_->ParserState());
}

}  // namespace koralind::app
