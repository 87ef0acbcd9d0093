#pragma once

#include <QColor>
#include <QFont>
#include <QPixmap>
#include <QTreeWidget>
#include <QWidget>
#include <string>
#include <vector>

namespace koralind::collection {

class TTLHeader;

// One column of a tree list: the cells at its position in every node's text.
struct TColumnItem {
    int Width = 50;
    Qt::Alignment Alignment = Qt::AlignLeft;
    QString Header;
    Qt::Alignment HeaderAlign = Qt::AlignLeft;
    QFont Font;  // the tree's font when the column is added through AddColumn
    bool Image = false;    // the node's image is drawn in this column
    int HeaderImage = -1;  // the tree's image drawn before the title; -1 for none
};

// A tree whose nodes are rows of cells: a node's text (column 0 of its QTreeWidgetItem) holds the
// cells, each ended by Separator, and they are drawn in the columns, cut from the text at every
// paint (tree_list_layout.h). A header above the tree shows the titles, reports left and right
// clicks by section and lets the user drag the column borders. A click anywhere on a row selects
// it.
class TTreeList : public QWidget {
    Q_OBJECT

public:
    explicit TTreeList(QWidget* parent = nullptr);
    ~TTreeList() override;

    QTreeWidget& Tree() const { return *tree_; }

    const std::vector<TColumnItem>& Columns() const { return columns_; }
    // Appends a column with title header and width, in the tree's font.
    void AddColumn(const QString& header, int width);
    void SetColumns(std::vector<TColumnItem> columns);
    void ClearColumns();
    void SetColumnWidth(std::size_t index, int width);
    std::vector<int> ColumnWidths() const;

    bool ColumnLines() const { return columnLines_; }
    void SetColumnLines(bool columnLines);
    const std::string& Separator() const { return separator_; }
    void SetSeparator(std::string separator);
    int ItemHeight() const { return itemHeight_; }
    void SetItemHeight(int height);
    int HeaderHeight() const { return headerHeight_; }
    void SetHeaderHeight(int height);
    bool AllowResize() const { return allowResize_; }
    void SetAllowResize(bool allow) { allowResize_ = allow; }
    TTLHeader& Header() const { return *header_; }

    // The tree's images, all of one size: a node shows the one of its image index in the columns
    // whose Image is set, a header section the one of its column's HeaderImage.
    const std::vector<QPixmap>& Images() const { return images_; }
    void SetImages(std::vector<QPixmap> images);
    int ImageWidth() const { return images_.empty() ? 0 : images_.front().width(); }
    // A node's image index; -1 (none) until it is set.
    static void SetImageIndex(QTreeWidgetItem& node, int index);
    static int ImageIndex(const QTreeWidgetItem& node);
    // The node's image, or none for an index outside the images.
    QPixmap ImageOf(int index) const;

    // The cells of node's text, read and replaced as tree_list_layout.h describes; a missing node
    // reads as empty.
    std::string GetCell(const QTreeWidgetItem* node, std::size_t index) const;
    void SetCell(QTreeWidgetItem* node, std::size_t index, const std::string& value);

    // How far the rows are scrolled sideways.
    int ScrollPosition() const;
    // Makes the rows as wide as the columns, or the view when that is wider, so that columns
    // beyond the view are reached by scrolling.
    void FitRowWidth();

    // The user dragged the border of section index to width: the first column is held at least
    // as wide as the indent plus the image width.
    void ResizeColumnByUser(std::size_t index, int width);

Q_SIGNALS:
    void HeaderClicked(int section);
    void HeaderRightClicked(int section);

private:
    void ColumnsChanged();

    QTreeWidget* tree_ = nullptr;
    TTLHeader* header_ = nullptr;
    std::vector<TColumnItem> columns_;
    bool columnLines_ = true;
    std::string separator_ = ";";
    int itemHeight_ = 16;
    int headerHeight_ = 18;
    bool allowResize_ = true;
    std::vector<QPixmap> images_;
};

// The header above a tree list: one section per column, painted with its title cut with an
// ellipsis and a raised edge; the last section runs to the right edge. A header that is not Flat
// has a sunken border of its own.
class TTLHeader : public QWidget {
    Q_OBJECT

public:
    explicit TTLHeader(TTreeList& tree, QWidget* parent = nullptr);

    QColor Color() const { return color_; }
    void SetColor(const QColor& color);
    bool Flat() const { return flat_; }
    void SetFlat(bool flat);

Q_SIGNALS:
    void Clicked(int section);
    void RightClicked(int section);

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    // The section whose right border lies within a few pixels of x, or -1.
    int BorderAt(int x) const;

    TTreeList& tree_;
    QColor color_;
    bool flat_ = false;
    int dragged_ = -1;
    int dragStartX_ = 0;
    int dragStartWidth_ = 0;
};

}  // namespace koralind::collection
