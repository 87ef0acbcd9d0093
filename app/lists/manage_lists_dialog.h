#pragma once

#include <QDialog>
#include <cstdint>
#include <memory>
#include <string>

class QComboBox;
class QTableWidget;
class QToolButton;

namespace koralind::sql {
class TOSTRELDatabase;
class TOSTRELTable;
}  // namespace koralind::sql

namespace koralind::app::lists {

// "Manage Lists": the items of one pick list of a collection, chosen among the lists it has, in a
// grid of one column "List Item" sorted ascending, with a navigator (insert, delete, post,
// cancel). A new item joins the chosen list. A collection without lists shows no rows at all,
// never another collection's lists.
class TfrmManageLists : public QDialog {
    Q_OBJECT

public:
    TfrmManageLists(sql::TOSTRELDatabase& database, std::int32_t cid, QWidget* parent = nullptr);
    ~TfrmManageLists() override;

    QComboBox* ListChooser() const { return lists_; }
    QTableWidget* Grid() const { return grid_; }

    // Chooses a list by name and shows its items.
    void ChooseList(const std::string& name);
    // The navigator's buttons.
    void InsertItem();
    void DeleteItem();
    void PostItem();
    void CancelItem();

private:
    void ShowItems();
    void StoreItem(int row);

    std::int32_t cid_;
    std::unique_ptr<sql::TOSTRELTable> choices_;
    std::string list_;
    QComboBox* lists_;
    QTableWidget* grid_;
    bool showing_ = false;
};

}  // namespace koralind::app::lists
