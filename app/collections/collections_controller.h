#pragma once

#include <QObject>
#include <cstdint>

class QAction;
class QListWidgetItem;

namespace koralind::app {

class TForm1;
class ICollectionsHost;

// The Collections panel and the collection lifecycle: the list of collections, opening one
// (which rewires every table and view of the window to it), closing, deleting, its properties and
// the template manager from which collections are made.
class TCollectionsController : public QObject {
    Q_OBJECT
public:
    TCollectionsController(TForm1& form, ICollectionsHost& host);

    QAction* actOpenCollection;
    QAction* actCloseCollection;
    QAction* actNewCollection;
    QAction* actEditCollection;
    QAction* actDeleteCollection;
    QAction* actCollectionOptions;
    QAction* actManageTemplates;

    // Rebuilds the list from the collections table; offers to create a collection when empty.
    void RefreshCollections();
    // Opens the selected collection; without a selection says so.
    void OpenSelectedCollection();
    // Opens the collection of the list's item. A failure closes the collection (no half-wired
    // window) and is raised.
    void OpenCollection(QListWidgetItem& item);
    void CloseCollection();
    // Deletes the selected collection (none may be open), after asking.
    void DeleteCollection();
    // The properties dialog for the selected collection, or (Collection Options) the open one.
    void EditCollectionProperties();
    void CollectionOptions();
    // The template manager, from which collections are made.
    void ShowTemplateManager();

    // The list's item of collection cid, or null.
    QListWidgetItem* ItemOf(std::int32_t cid) const;

private:
    void EditProperties(std::int32_t cid);

    TForm1& form_;
    ICollectionsHost& host_;
};

}  // namespace koralind::app
