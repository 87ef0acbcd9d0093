#pragma once

// The tree list's cells and geometry as plain functions over a node's text and the column widths,
// so that what the control reads and draws is known without a window.
//
// A node's text is a sequence of cells, each ended by the separator («a;b;c;»). Text after the
// last separator is drawn in the next column but is no cell for reading.

#include <string>
#include <string_view>
#include <vector>

namespace koralind::collection {

// Cell index (from 0) of text; empty when fewer than index + 1 separators close cells.
std::string GetCell(std::string_view text, std::string_view separator, std::size_t index);

// text with cell index replaced by value, every other cell and separator kept. When text closes
// fewer cells, an unclosed trailing piece at position index becomes value (closed by the
// separator); otherwise text is unchanged.
std::string SetCell(std::string_view text, std::string_view separator, std::size_t index,
                    std::string_view value);

// The space between two cells: 4 pixels with column lines, 2 without.
int CellGap(bool columnLines);

struct TCellPlacement {
    std::string Text;
    int Left = 0;   // where the cell's text may start
    int Right = 0;  // where it must end (the gap already taken off)
    int ImageLeft = -1;  // where the node's image is drawn in this cell; -1 for none
};

struct TRowGeometry {
    int CellStart = 0;  // the first cell's left: (level + 1) × indent + item left − scroll
    int TreeLeft = 0;   // the tree's left edge less the scroll: the first column ends its width on
    int RowRight = 0;   // the row's right edge: cells beyond the last column run to it
    int Gap = 4;
    // The width of the node's image (0 when the tree has no images or the node none) and the
    // columns that draw it.
    int ImageWidth = 0;
    std::vector<bool> ImageColumns{};
};

// The cells of text as they are drawn in columns of widths: the first ends at TreeLeft + its
// width, each later one its column's width after its left; beyond the last column the cell reaches
// RowRight; each cell's text ends the gap before its edge and the next starts at that edge. Text
// after the last separator is drawn as one more cell; drawing stops when no text remains.
// The node's image: in the first column (when it draws images) a box of the image's width at
// CellStart, drawn only when it ends left of the column's edge, after which the cells start; in a
// later column that draws images, at the cell's left when the image is narrower than the column,
// the text then starting the image's width + 2 further right.
std::vector<TCellPlacement> PlaceCells(std::string_view text, std::string_view separator,
                                       const std::vector<int>& widths, const TRowGeometry& row);

// The x of the silver line after each column but the last: the summed widths less the scroll
// position less 2.
std::vector<int> ColumnLineXs(const std::vector<int>& widths, int scroll);

// The narrowest the first column may be dragged: the indent plus the image width.
int ClampFirstColumnWidth(int width, int indent, int imageWidth);

// The header section under x: widths are added from the left until the sum reaches x; beyond them
// the last section. -1 when there are no sections.
int HeaderSectionAt(const std::vector<int>& widths, int x);

struct TSectionSpan {
    int Left = 0;
    int Right = 0;  // exclusive
};
// Where each header section is painted: from the previous right edge its width wide; the last, or
// one ending within 1 pixel of the header's width, runs to the header's right edge. Sections that
// start beyond the header are not painted.
std::vector<TSectionSpan> HeaderSectionSpans(const std::vector<int>& widths, int headerWidth);

}  // namespace koralind::collection
