/*
 * Measures a text by laying it out in an off-screen Qt document, adding up the wrapped lines block
 * by block and turning that sum into a number of rows.
 */
#include "collection/toolbox/text_rows.h"

#include <QAbstractTextDocumentLayout>
#include <QFontDatabase>
#include <QTextBlock>
#include <QTextDocument>
#include <QTextLayout>

#include "collection/common/rounding.h"

namespace koralind::collection::toolbox {

std::int32_t RowsForLines(std::int32_t lines) {
    return lines + RoundToInt(lines * 0.1) + 1;
}

std::int32_t countrows(const std::string& text, std::int32_t width) {
    QTextDocument document;
    document.setDefaultFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
    // Qt's default margin would take away from the width left for wrapping.
    document.setDocumentMargin(0);
    document.setPlainText(QString::fromStdString(text));
    // Qt reads a negative width as no wrapping at all, so widths of 0 and below become 1 pixel.
    document.setTextWidth(width > 0 ? width : 1);
    document.documentLayout()->documentSize();  // lays out every block
    std::int32_t lines = 0;
    for (QTextBlock block = document.begin(); block.isValid(); block = block.next()) {
        lines += block.layout()->lineCount();
    }
    return RowsForLines(lines);
}

}  // namespace koralind::collection::toolbox
