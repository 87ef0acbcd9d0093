/*
 * Paints small pictures in code. Glyph looks a name up in a table of drawing functions, prepares a
 * transparent pixmap and lets the found function paint on it. The functions share the colours
 * below and draw in pixel coordinates, so their numbers must fit the size Glyph chooses. Later
 * shapes cover earlier ones, and pen and brush stay set until changed, so the order of calls
 * within a drawing matters.
 */
#include "collection/controls/common/glyphs.h"

#include <QPainter>
#include <QPainterPath>
#include <functional>
#include <map>
#include <string>

namespace koralind::collection {
namespace {

using TDraw = std::function<void(QPainter&)>;

const QColor kInk(40, 40, 40);
const QColor kPaper(250, 250, 245);
const QColor kFolder(224, 180, 60);
const QColor kBlue(40, 90, 200);
const QColor kGreen(40, 150, 60);
const QColor kRed(200, 40, 40);

// Leaves the ink pen and paper brush set, so a caller that goes on drawing must set its own.
void Sheet(QPainter& p, int x, int y, int w, int h) {
    p.setPen(kInk);
    p.setBrush(kPaper);
    p.drawRect(x, y, w, h);
}

// Built on the first call. std::less<> lets find take a string_view without making a std::string;
// the match is case-sensitive, so "topen" is not found.
const std::map<std::string, TDraw, std::less<>>& Drawings() {
    static const std::map<std::string, TDraw, std::less<>> drawings = {
        {"TOPEN",
         [](QPainter& p) {
             p.setPen(kInk);
             p.setBrush(kFolder);
             p.drawRect(1, 4, 13, 10);
             p.drawRect(1, 2, 5, 2);
         }},
        {"TSAVE",
         [](QPainter& p) {
             p.setPen(kInk);
             p.setBrush(kBlue);
             p.drawRect(1, 1, 13, 13);
             p.setBrush(kPaper);
             p.drawRect(4, 1, 7, 5);
             p.drawRect(3, 9, 9, 5);
         }},
        {"TCOPY",
         [](QPainter& p) {
             Sheet(p, 1, 1, 8, 10);
             // Five right and three down, the front sheet covers part of the one behind.
             Sheet(p, 6, 4, 8, 10);
         }},
        {"TPASTE",
         [](QPainter& p) {
             p.setPen(kInk);
             p.setBrush(kFolder);
             p.drawRect(1, 2, 10, 12);
             Sheet(p, 6, 5, 8, 9);
         }},
        {"TSCAN",
         [](QPainter& p) {
             p.setPen(kInk);
             p.setBrush(QColor(180, 180, 190));
             p.drawRect(1, 6, 14, 7);
             p.setPen(QPen(kGreen, 2));
             p.drawLine(3, 9, 13, 9);
             // Back to the thin ink pen, else the paper would get a thick green outline.
             p.setPen(kInk);
             p.setBrush(kPaper);
             p.drawRect(4, 1, 8, 5);
         }},
        {"TFULLSCREEN",
         [](QPainter& p) {
             p.setPen(kInk);
             // No brush, so the inside of the frame stays transparent.
             p.setBrush(Qt::NoBrush);
             p.drawRect(1, 2, 13, 11);
             p.setPen(QPen(kBlue, 2));
             p.drawLine(4, 5, 11, 10);
             p.drawLine(4, 10, 11, 5);
         }},
        {"TCLEAR",
         [](QPainter& p) {
             p.setPen(QPen(kRed, 2));
             p.drawLine(3, 3, 12, 12);
             p.drawLine(3, 12, 12, 3);
         }},
        {"NEWITEM",
         [](QPainter& p) {
             Sheet(p, 2, 1, 10, 13);
             p.setPen(QPen(kGreen, 2));
             p.drawLine(10, 7, 10, 13);
             p.drawLine(7, 10, 13, 10);
         }},
        {"DELETEITEM",
         [](QPainter& p) {
             Sheet(p, 2, 1, 10, 13);
             p.setPen(QPen(kRed, 2));
             p.drawLine(7, 10, 14, 10);
         }},
        {"EDITITEM",
         [](QPainter& p) {
             Sheet(p, 2, 1, 10, 13);
             p.setPen(QPen(kBlue, 2));
             p.drawLine(6, 12, 14, 4);
         }},
        {"LAUNCHURL",
         [](QPainter& p) {
             p.setPen(kInk);
             p.setBrush(QColor(120, 170, 230));
             p.drawEllipse(1, 1, 13, 13);
             p.setBrush(Qt::NoBrush);
             p.drawEllipse(5, 1, 5, 13);
             p.drawLine(1, 7, 14, 7);
         }},
        {"PICKFILE",
         [](QPainter& p) {
             p.setPen(kInk);
             p.setBrush(kFolder);
             p.drawRect(1, 5, 13, 9);
             p.setBrush(kInk);
             p.drawEllipse(3, 9, 2, 2);
             p.drawEllipse(7, 9, 2, 2);
             p.drawEllipse(11, 9, 2, 2);
         }},
        {"LAUNCHFILE",
         [](QPainter& p) {
             Sheet(p, 2, 1, 9, 13);
             // Sheet left the ink pen set; without NoPen the arrow would get an outline.
             p.setPen(Qt::NoPen);
             p.setBrush(kGreen);
             QPainterPath arrow;
             arrow.moveTo(8, 5);
             arrow.lineTo(15, 9);
             arrow.lineTo(8, 13);
             arrow.closeSubpath();
             p.drawPath(arrow);
         }},
        {"TNOIMAGEA",
         [](QPainter& p) {
             // Reaches x 29 and y 26, so it needs the 32-pixel pixmap.
             p.setPen(QPen(QColor(150, 150, 150), 2));
             p.setBrush(Qt::NoBrush);
             p.drawRect(3, 6, 26, 20);
             p.drawEllipse(8, 10, 6, 6);
             p.drawLine(6, 24, 14, 16);
             p.drawLine(14, 16, 19, 21);
             p.drawLine(19, 21, 26, 12);
         }},
    };
    return drawings;
}

}  // namespace

// Paints anew on each successful call and, like other QPixmap code, needs a QGuiApplication to
// exist.
QPixmap Glyph(std::string_view name) {
    const auto& drawings = Drawings();
    const auto found = drawings.find(name);
    if (found == drawings.end()) return {};
    // A new drawing that goes past 16 pixels needs its name here, or it is cut off.
    const int size = name == "TNOIMAGEA" ? 32 : 16;
    QPixmap pixmap(size, size);
    // A new QPixmap holds undefined pixels until it is filled.
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    found->second(painter);
    return pixmap;
}

}  // namespace koralind::collection
