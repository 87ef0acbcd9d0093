#pragma once

#include <QTreeWidget>
#include <memory>
#include <string>

#include "collection/template/template_document.h"
#include "collection/template/template_objects.h"
#include "platform/component.h"

namespace koralind::collection {

// The designer's view of a template: a tree whose first nodes are the root (holding the header,
// a tcmVesk) and, under it, the category nodes of tables, collections, lists and reports. A build
// adds a node per template element, holding the template object read from the element (data role
// Qt::UserRole) and the index of its picture in the designer's image list (kImageRole).
class TDesignerTree {
public:
    static constexpr int kImageRole = Qt::UserRole + 1;

    // The category nodes are made when the tree lacks them.
    explicit TDesignerTree(QTreeWidget& tree);
    ~TDesignerTree();

    // The root's header object (made when the root holds none).
    tcmVesk& Header() const { return *header_; }
    // The Table (with its Fields), List and Report elements.
    void AddDefinitions(const TTemplateDocument& document);
    void SetRootText(const std::string& text);
    // A Collection with its buttons, pages, groups and field controls.
    void AddCollection(const TTemplateElement& collection);
    void ExpandAll();

    // The template object a node holds, or null.
    static platform::TComponent* ObjectOf(const QTreeWidgetItem& node);

private:
    QTreeWidgetItem* AddNode(QTreeWidgetItem& parent, const std::string& text, int image,
                             platform::TComponent* object);

    QTreeWidget& tree_;
    // Owns the objects the nodes hold.
    std::unique_ptr<platform::TComponent> objects_;
    tcmVesk* header_ = nullptr;
    QTreeWidgetItem* root_ = nullptr;
    QTreeWidgetItem* tables_ = nullptr;
    QTreeWidgetItem* collections_ = nullptr;
    QTreeWidgetItem* lists_ = nullptr;
    QTreeWidgetItem* reports_ = nullptr;
};

}  // namespace koralind::collection
