/*
 * Cuts a node's text into cells and turns column widths into pixel positions for cells, images,
 * lines and header sections. The functions keep no state and depend only on their arguments.
 * GetCell and SetCell count cells closed by a separator, while PlaceCells also places text left
 * after the last one. The column functions add up the same widths from the left, which keeps
 * header, lines and cells aligned.
 */
#include "collection/controls/tree/tree_list_layout.h"

#include <algorithm>

namespace koralind::collection {

std::string GetCell(std::string_view text, std::string_view separator, std::size_t index) {
    if (separator.empty()) return {};
    std::size_t start = 0;
    for (std::size_t cell = 0;; ++cell) {
        const std::size_t end = text.find(separator, start);
        // Text that no separator closes is not a cell: index 1 of "a;b;" is "b", but of "a;b" it
        // is empty.
        if (end == std::string_view::npos) return {};
        if (cell == index) return std::string(text.substr(start, end - start));
        start = end + separator.size();
    }
}

std::string SetCell(std::string_view text, std::string_view separator, std::size_t index,
                    std::string_view value) {
    if (separator.empty()) return std::string(text);
    std::size_t start = 0;
    for (std::size_t cell = 0; cell < index; ++cell) {
        const std::size_t end = text.find(separator, start);
        // The text ends before cell index is reached; no empty cells are added to get there.
        if (end == std::string_view::npos) return std::string(text);
        start = end + separator.size();
    }
    const std::size_t end = text.find(separator, start);
    if (end == std::string_view::npos) {
        // No separator closes cell index: only an unclosed piece standing in its place is replaced.
        if (start == text.size()) return std::string(text);
        // For index 1 and value "x", "a;b" becomes "a;x;", while "a;" has nothing after its
        // separator and was returned unchanged above.
        return std::string(text.substr(0, start)) + std::string(value) + std::string(separator);
    }
    // The tail starts at the closing separator, so that is kept. The value goes in as given; a
    // separator inside it would make further cells.
    return std::string(text.substr(0, start)) + std::string(value) + std::string(text.substr(end));
}

int CellGap(bool columnLines) {
    return columnLines ? 4 : 2;
}

// Example without images: "a;b;" in widths 50 and 80, CellStart 20, TreeLeft 0 and Gap 4 gives "a"
// from 20 to 46 and "b" from 50 to 126.
std::vector<TCellPlacement> PlaceCells(std::string_view text, std::string_view separator,
                                       const std::vector<int>& widths, const TRowGeometry& row) {
    std::vector<TCellPlacement> cells;
    const auto drawsImage = [&row](std::size_t column) {
        return row.ImageWidth > 0 && column < row.ImageColumns.size() && row.ImageColumns[column];
    };
    int left = row.CellStart;
    int firstImageLeft = -1;
    if (drawsImage(0) && !widths.empty()) {
        // The image must end before the column edge: at CellStart 20 and 16 wide it needs a column
        // of at least 37. The text moves right by its width even when it is not drawn.
        if (row.CellStart + row.ImageWidth < row.TreeLeft + widths[0]) firstImageLeft = left;
        left += row.ImageWidth;
    }
    std::string_view rest = text;
    for (std::size_t i = 0; !rest.empty(); ++i) {
        const std::size_t end = separator.empty() ? std::string_view::npos : rest.find(separator);
        TCellPlacement cell;
        cell.Left = left;
        int right = 0;
        if (i < widths.size()) {
            right = i == 0 ? row.TreeLeft + widths[0] : left + widths[i];
        } else {
            // The first cell past the columns takes the rest of the row; any after it start at
            // RowRight and have no width left.
            right = row.RowRight;
        }
        if (end == std::string_view::npos) {
            cell.Text = std::string(rest);
            rest = {};
        } else {
            cell.Text = std::string(rest.substr(0, end));
            // A closing separator at the end leaves nothing, so no further cell follows, but "a;;"
            // does give a second, empty cell.
            rest.remove_prefix(end + separator.size());
        }
        cell.Right = right - row.Gap;
        if (i == 0) {
            cell.ImageLeft = firstImageLeft;
        } else if (drawsImage(i) && i < widths.size() && row.ImageWidth < widths[i]) {
            cell.ImageLeft = cell.Left;
            cell.Left += row.ImageWidth + 2;
        }
        cells.push_back(std::move(cell));
        left = right;
    }
    return cells;
}

std::vector<int> ColumnLineXs(const std::vector<int>& widths, int scroll) {
    std::vector<int> xs;
    int sum = 0;
    // Written as k + 1 because size() - 1 would wrap around for an empty list. Widths 50, 80 and
    // 30 scrolled by 10 give lines at 38 and 118.
    for (std::size_t k = 0; k + 1 < widths.size(); ++k) {
        sum += widths[k];
        xs.push_back(sum - scroll - 2);
    }
    return xs;
}

int ClampFirstColumnWidth(int width, int indent, int imageWidth) {
    return std::max(width, indent + imageWidth);
}

int HeaderSectionAt(const std::vector<int>& widths, int x) {
    if (widths.empty()) return -1;
    int sum = 0;
    for (std::size_t i = 0; i < widths.size(); ++i) {
        sum += widths[i];
        // The edge itself belongs to the section on its left: with widths 50 and 80, x = 50 gives
        // 0 and 51 gives 1.
        if (sum >= x) return static_cast<int>(i);
    }
    return static_cast<int>(widths.size()) - 1;
}

std::vector<TSectionSpan> HeaderSectionSpans(const std::vector<int>& widths, int headerWidth) {
    std::vector<TSectionSpan> spans;
    int left = 0;
    for (std::size_t i = 0; i < widths.size() && left < headerWidth; ++i) {
        int right = left + widths[i];
        // Widths 50, 49 and 30 in a header of 100: the second would end at 99 and is stretched to
        // 100, and the third gets no span. The result can therefore be shorter than widths.
        if (i + 1 == widths.size() || right >= headerWidth - 1) right = headerWidth;
        spans.push_back({left, right});
        left = right;
    }
    return spans;
}

}  // namespace koralind::collection
