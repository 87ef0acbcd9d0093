#pragma once

#include <QObject>
#include <exception>
#include <map>
#include <memory>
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
class TGroupRowReader;

// The collection explorer: tvGroup groups the open collection's records by its grouped fields
// (one level per field, built from one grouped query, never from the records themselves), and
// selecting a node filters the record tables to that group and remembers its values for new
// records (GroupValues).
//
// Over an item table of many records the grouped query runs on a reader thread of its own: the
// tree shows its root at once (selecting it shows the whole collection) and its groups when the
// rows arrive, with the nodes the user expanded or selected meanwhile kept where they still
// exist. A newer build, or the tree's clearing, drops an older build's rows.
class TExplorerTree : public QObject {
    Q_OBJECT

public:
    // Item tables of at least this many records are grouped on the reader's thread.
    static constexpr int kBackgroundBuildRecords = 5000;

    TExplorerTree(TForm1& form, IExplorerTreeHost& host);
    // Waits for the reader threads still running.
    ~TExplorerTree() override;

    QAction* actRefreshTree;

    void Rebuild();
    // True from a background build's start until its groups are in the tree or dropped.
    bool Building() const { return ReadDue() || pendingReaders_.count(generation_) != 0; }
    // Readers run until their rows are back, also those of builds dropped since; a reader due
    // to start counts.
    bool ReadersRunning() const { return ReadDue() || !pendingReaders_.empty(); }
    // The latest build's reader waits for the grid to show its first page and to read its
    // records (the opening of a large collection).
    bool ReadDue() const { return dueGeneration_ == generation_; }
    // The grid's records were laid out anew: a build held back for the grid's own reading starts
    // once that reading is over.
    void GridReset();
    // Drops the build running on a reader thread, if any: its groups are not shown.
    void DropPendingBuild() { ++generation_; }
    void SetBackgroundBuildRecords(int records) { backgroundBuildRecords_ = records; }
    // Records were added, changed or deleted: the tree is built again when its groups changed,
    // with the same nodes expanded and selected (the records stay filtered as they were); over
    // a large item table once the reader's rows are back.
    void FollowRecords();
    void Clear();
    // Filters the records on the node's group; the root shows the whole collection.
    void Select(QTreeWidgetItem& node);

Q_SIGNALS:
    // The tree holds the groups of its latest build.
    void GroupsShown();

private:
    // The grouped fields that are columns of the item table; the others are named to the user
    // once for each collection they are met in.
    std::vector<std::string> CheckedGroupedFields();
    // The item table is large enough for the grouped query to run on a reader thread.
    bool GroupsInBackground() const;
    // The grouped query's rows over levelFields_, read on the window's session.
    std::vector<TGroupRow> ReadGroupRows();
    // A reader for the build of that number.
    void StartBackgroundBuild(int generation);
    // The build opening a collection reads its groups once the window has shown the grid's
    // first page and the grid has read its records: the two readings would share the cores the
    // collector waits on.
    void StartAfterGrid();
    void StartDueBuild();
    // A reader's rows, on the window's thread: shown when they belong to the latest build.
    void RowsArrived(int generation, std::vector<TGroupRow> rows, std::exception_ptr failure);
    void BuildTree(const std::vector<TGroupRow>& rows);
    // The tree built anew from rows, with the nodes expanded and selected before kept where
    // they still exist.
    void ShowRows(const std::vector<TGroupRow>& rows);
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
    int backgroundBuildRecords_ = kBackgroundBuildRecords;
    // Counts the builds; a reader's rows are shown only when they are of the latest one.
    int generation_ = 0;
    // The build whose reader waits to start (StartAfterGrid), or -1.
    int dueGeneration_ = -1;
    // The readers whose rows have not arrived yet, by the build they read for.
    std::map<int, std::unique_ptr<TGroupRowReader>> pendingReaders_;
    // The records changed while the latest build's reader ran: it is read again when back.
    bool rowsOutdated_ = false;
};

}  // namespace koralind::app::explorer
