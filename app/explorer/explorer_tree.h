#pragma once

#include <QObject>
#include <string>
#include <vector>

#include "app/explorer/group_tree_builder.h"

class QAction;
class QTreeWidgetItem;

namespace koralind::app {
class TForm1;
}

namespace koralind::app::explorer {

class IExplorerTreeHost;

// The collection explorer: tvGroup groups the open collection's records by its grouped fields
// (one level per field, built from one grouped query, never from the records themselves), and
// selecting a node filters the record tables to that group and remembers its values for new
// records (GroupValues).
class TExplorerTree : public QObject {
    Q_OBJECT

public:
    TExplorerTree(TForm1& form, IExplorerTreeHost& host);

    QAction* actRefreshTree;

    void Rebuild();
    // Records were added, changed or deleted: the tree is built again when its groups changed,
    // with the same nodes expanded and selected (the records stay filtered as they were).
    void FollowRecords();
    void Clear();
    // Filters the records on the node's group; the root shows the whole collection.
    void Select(QTreeWidgetItem& node);

    // The statement of the grouped query.
    static std::string GroupQueryText(const std::vector<std::string>& fields,
                                      const std::string& tableName, int cid);

private:
    // The grouped fields that are columns of the item table; the others are named to the user
    // once for each collection they are met in.
    std::vector<std::string> CheckedGroupedFields();
    // The grouped query's rows over levelFields_, in the order the tree shows them.
    std::vector<TGroupRow> ReadGroupRows();
    void BuildTree(const std::vector<TGroupRow>& rows);
    void SelectRoot();
    void SelectGroupNode(QTreeWidgetItem& node);

    TForm1& form_;
    IExplorerTreeHost& host_;
    // The fields of the tree's levels, outermost first.
    std::vector<std::string> levelFields_;
    // The rows the tree was last built from.
    std::vector<TGroupRow> builtRows_;
    std::string refusedFields_;
    // True while Rebuild fills the tree, whose selections then filter nothing.
    bool building_ = false;
    // The tree was built while the collection was being opened (Busy): the opening's own
    // announcement would build the same tree again from the same records.
    bool builtWhileOpening_ = false;
};

}  // namespace koralind::app::explorer
