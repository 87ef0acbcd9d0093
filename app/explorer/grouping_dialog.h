#pragma once

#include <QDialog>
#include <QListWidget>
#include <QPushButton>
#include <string>
#include <vector>

namespace koralind::platform::db {
class TDataSet;
}

namespace koralind::app::explorer {

// A list of field names that takes fields dragged from another such list: a field dropped on an
// item goes before it, elsewhere to the end, and leaves the list it came from.
class TFieldList : public QListWidget {
    Q_OBJECT

public:
    explicit TFieldList(QWidget* parent = nullptr);

    void AddField(const QString& name);
    // Where a field dropped at the point goes.
    int DropRow(const QPoint& point) const;
    // Moves a field of another list before the row (the end when past it).
    void TakeField(TFieldList& from, int fromRow, int beforeRow);
    std::vector<std::string> Names() const;

protected:
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dragMoveEvent(QDragMoveEvent* event) override;
    void dropEvent(QDropEvent* event) override;
};

// "Collection Explorer", page "Tree Grouping": the fields that can group the explorer's tree
// (text, check box and date fields of the item table, not the bookkeeping ones), in "Available
// Fields:" and "Grouped Fields:", moved between the two by dragging, by a double click or by the
// buttons "Group by >" and "< Remove" (the chosen field goes to the other list's end). OK takes
// the grouped order.
class TfrmCollection : public QDialog {
    Q_OBJECT

public:
    TfrmCollection(platform::db::TDataSet& itemTable, const std::vector<std::string>& grouped,
                   QWidget* parent = nullptr);

    TFieldList* Available() const { return available_; }
    TFieldList* Grouped() const { return grouped_; }
    std::vector<std::string> GroupedFields() const { return grouped_->Names(); }
    QPushButton* GroupButton() const { return btnGroup_; }
    QPushButton* UngroupButton() const { return btnUngroup_; }

private:
    TFieldList* available_;
    TFieldList* grouped_;
    QPushButton* btnGroup_;
    QPushButton* btnUngroup_;
};

// Whether a field of the item table may group the explorer.
bool CanGroupBy(const std::string& name, int fieldType);

}  // namespace koralind::app::explorer
