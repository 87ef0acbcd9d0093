#pragma once

#include <QDialog>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

class QListWidget;
class QListWidgetItem;
class QPushButton;

namespace koralind::sql {
class TOSTRELDatabase;
class TOSTRELTable;
}  // namespace koralind::sql

namespace koralind::app {

// "Manage Addins": the add-ins of one template and those of no template, one checkable line each
// (checked = enabled, with the add-in's icon). Ticking or unticking a line stores it at once;
// "Remove Selected AddIn" deletes the current one without asking (the files it came with stay
// where they were installed); "Download AddIns" opens the online library's add-in form.
class TfrmManageAddins : public QDialog {
    Q_OBJECT

public:
    TfrmManageAddins(sql::TOSTRELDatabase& database, std::string appPath, const std::string& tid,
                     QWidget* parent = nullptr);
    ~TfrmManageAddins() override;

    // After every change of the table (to rebuild the window's Add-Ins menu).
    std::function<void()> OnChanged;
    // Shows the add-in download form; the list is filled again afterwards.
    std::function<void(QWidget* parent)> OnDownload;

    // Fills the list from the table.
    void FillList();
    // The recid of the add-in on a line.
    std::int32_t RecIDAt(int row) const { return recids_.at(static_cast<std::size_t>(row)); }
    void RemoveSelected();
    void DownloadAddIns();

    QListWidget* clAddins = nullptr;
    QPushButton* btnRemove = nullptr;
    QPushButton* btnDownload = nullptr;
    QPushButton* btnDone = nullptr;

private:
    void StoreEnabled(QListWidgetItem& item);

    std::string appPath_;
    std::unique_ptr<sql::TOSTRELTable> addins_;
    std::vector<std::int32_t> recids_;
    bool filling_ = false;
};

}  // namespace koralind::app
