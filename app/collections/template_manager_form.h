#pragma once

#include <QDialog>
#include <memory>

class QListWidget;
class QListWidgetItem;
class QPushButton;

namespace koralind::sql {
class TOSTRELTable;
}
namespace koralind::collection {
class TKoralind;
}

namespace koralind::app {

class TForm1;
class ICollectionsHost;
class TCollectionsController;

// "Collection Templates": the installed templates, from which collections are made. The program
// fills the list (FillTemplates) before it shows the manager; "Done" and a created collection
// close it with OK.
class TfrmTemplateMan : public QDialog {
    Q_OBJECT
public:
    TfrmTemplateMan(TForm1& form, TCollectionsController& collections, ICollectionsHost& host);
    ~TfrmTemplateMan() override;

    // One item per installed template (caption its name, data its RecID, its icon or the
    // program's noicon.ico); says how to get templates when there are none.
    void FillTemplates();
    // Asks for a name and makes a collection of the selected template.
    void CreateCollection();
    // Installs a template file chosen in a file dialog.
    void LoadTemplate();
    // Asks, then removes the selected template's row (its collections and their item tables
    // stay) and leaves no template selected.
    void RemoveSelectedTemplate();
    void DownloadTemplates();

    QListWidget* lvTemplates = nullptr;
    collection::TKoralind* tvesk = nullptr;
    QPushButton* btnLoadTemplate = nullptr;

protected:
    void keyPressEvent(QKeyEvent* event) override;

private:
    // The templates row of the selected item, or false without one.
    bool LocateSelected();

    TForm1& form_;
    TCollectionsController& collections_;
    ICollectionsHost& host_;
    std::unique_ptr<sql::TOSTRELTable> templates_;
};

}  // namespace koralind::app
