/*
 * Builds the explorer's tree from grouped rows and filters the record tables by the node selected
 * in it. Rebuild fills the tree at once for a small item table; for a large one it shows the root
 * alone and a reader delivers the rows later to RowsArrived. generation_ ties the two ends
 * together: raising it makes rows still under way stale. FollowRecords reads the groups again
 * after edits, and ShowRows swaps them in while keeping expansion and selection. While building_
 * is set, selection changes made by the code filter nothing. Tree and tables are touched on the
 * window's thread, where the readers' results are queued.
 */
#include "app/explorer/explorer_tree.h"

#include <QAction>
#include <QTimer>
#include <QTreeWidget>
#include <QTreeWidgetItemIterator>
#include <optional>
#include <utility>

#include "app/common/display_order.h"
#include "app/shell/record_filter.h"
#include "app/explorer/explorer_condition.h"
#include "app/explorer/explorer_tree_host.h"
#include "app/explorer/group_query.h"
#include "app/explorer/group_row_reader.h"
#include "app/explorer/group_tree_builder.h"
#include "app/shell/main_window.h"
#include "collection/common/prompts.h"
#include "engine/lang/language_support.h"
#include "platform/db/field.h"
#include "platform/scoped_value.h"
#include "platform/text_compare.h"
#include "sql/database.h"
#include "sql/session.h"
#include "sql/table.h"

namespace koralind::app::explorer {
namespace {

std::string Joined(const std::vector<std::string>& names, const char* separator) {
    std::string text;
    for (const std::string& name : names) text += (text.empty() ? "" : separator) + name;
    return text;
}

// The settings the engine reads a filter's date constants in: those of the session's language.
const platform::FormatSettings& FilterFormat(sql::TOSTRELDatabase& database) {
    const sql::TOSTRELSession& session = *database.Session();
    return engine::LanguageSettings(session.LanguageID(), session.SortID());
}

}  // namespace

TExplorerTree::TExplorerTree(TForm1& form, IExplorerTreeHost& host)
    : QObject(&form),
      actRefreshTree(NewAction(*this, *form.ActionList1, "actRefreshTree", "Refresh Tree")),
      form_(form),
      host_(host) {
    connect(&form, &TForm1::CollectionOpened, this, [this] {
        // A Rebuild made during the opening has already shown these records; the flag excuses one
        // announcement and is then reset.
        if (!builtWhileOpening_) Rebuild();
        builtWhileOpening_ = false;
    });
    connect(&form, &TForm1::RecordsChanged, this, [this](bool groupsMayHaveChanged) {
        // An edit that kept every grouped value leaves the groups as they are; on a large
        // collection, grouping again would cost every core a fraction of a second per save.
        if (groupsMayHaveChanged) FollowRecords();
    });
    connect(actRefreshTree, &QAction::triggered, this, [this] {
        if (form_.RequireOpenCollection()) Rebuild();
    });
    connect(form.tvGroup, &QTreeWidget::currentItemChanged, this,
            [this](QTreeWidgetItem* current) {
                // The current item becomes null when the tree loses it, for instance on clearing;
                // the records then keep their filter.
                if (current != nullptr) Select(*current);
            });
    form.tvGroup->addAction(actRefreshTree);
    form.tvGroup->setContextMenuPolicy(Qt::ActionsContextMenu);
}

// Defined here because destroying pendingReaders_ needs the complete TGroupRowReader, which the
// header merely declares.
TExplorerTree::~TExplorerTree() = default;

void TExplorerTree::Clear() {
    builtWhileOpening_ = false;
    // Makes the rows of a running reader stale and also cancels a reader still due, since
    // dueGeneration_ no longer matches.
    ++generation_;
    rowsOutdated_ = false;
    form_.tvGroup->clear();
    levelFields_.clear();
    refusedFields_.clear();
}

std::vector<std::string> TExplorerTree::CheckedGroupedFields() {
    std::vector<std::string> fields;
    std::vector<std::string> refused;
    for (const std::string& name : form_.Collection.GroupedFields) {
        // Names are checked before they go into the grouped query: one must be a valid identifier
        // and a field of the open item table.
        const bool column = platform::IsValidIdent(name) && form_.ftbl->FindField(name) != nullptr;
        (column ? fields : refused).push_back(name);
    }
    const std::string refusedText = Joined(refused, ", ");
    // Rebuild may run many times for one collection, so the same list of refused names is reported
    // once; a different list is reported again.
    if (!refused.empty() && refusedText != refusedFields_) {
        collection::ShowMessage("The Collection Explorer cannot group by " + refusedText +
                                ": the collection's records have no such field.");
    }
    refusedFields_ = refusedText;
    return fields;
}

void TExplorerTree::Rebuild() {
    builtWhileOpening_ = false;
    ++generation_;
    rowsOutdated_ = false;
    if (form_.Collection.CID == -1) return;
    // Without grouping fields the tree stays empty, without even a root, which RowsArrived and
    // FollowRecords test for.
    if (form_.Collection.GroupedFields.empty()) {
        form_.tvGroup->clear();
        levelFields_.clear();
        builtRows_.clear();
        form_.Collection.GroupValues.clear();
        return;
    }
    levelFields_ = CheckedGroupedFields();
    const bool background = !levelFields_.empty() && GroupsInBackground();
    // In the background case the tree is built from no rows, which still creates the root, so
    // topLevelItem(0) below exists either way.
    BuildTree(background ? std::vector<TGroupRow>() : ReadGroupRows());
    form_.tvGroup->topLevelItem(0)->setExpanded(true);
    // Busy here means that the collection is still being opened; the CollectionOpened handler
    // reads this flag to skip a second build.
    builtWhileOpening_ = form_.Busy;
    if (background && builtWhileOpening_) {
        StartAfterGrid();
    } else if (background) {
        StartBackgroundBuild(generation_);
    } else {
        Q_EMIT GroupsShown();
    }
}

bool TExplorerTree::GroupsInBackground() const {
    // The limit is inclusive: at the default of 5000, a table of 5000 records is read in the
    // background and one of 4999 is not.
    return form_.ftbl->PhysicalRecordCount() >= backgroundBuildRecords_;
}

std::vector<TGroupRow> TExplorerTree::ReadGroupRows() {
    return explorer::ReadGroupRows(*form_.qrytree, levelFields_, form_.Collection.ItemTable,
                                   form_.Collection.CID);
}

void TExplorerTree::StartBackgroundBuild(int generation) {
    // The plan holds what the reader needs to open the table by itself, so it does not use the
    // window's session or its query.
    TGroupReadPlan plan;
    plan.Table.Directory = form_.Koralind->Directory();
    plan.Table.TableName = form_.Collection.ItemTable;
    const sql::TOSTRELSession& session = *form_.Koralind->Session();
    plan.Table.LanguageID = session.LanguageID();
    plan.Table.SortID = session.SortID();
    plan.Table.PrivateDir = session.PrivateDir();
    plan.Cid = form_.Collection.CID;
    plan.Fields = levelFields_;
    // The reader is stored under its build's number, and that entry is what Building() and
    // ReadersRunning() look for.
    pendingReaders_[generation] = std::make_unique<TGroupRowReader>(
        std::move(plan), [this, generation](std::vector<TGroupRow> rows, std::exception_ptr failure) {
            // Queued, so that RowsArrived runs later from the window's event loop: the reader is
            // in pendingReaders_ by then, and erasing it does not destroy it from inside its own
            // callback.
            QMetaObject::invokeMethod(
                this,
                [this, generation, rows = std::move(rows), failure]() mutable {
                    RowsArrived(generation, std::move(rows), failure);
                },
                Qt::QueuedConnection);
        });
}

void TExplorerTree::StartAfterGrid() {
    dueGeneration_ = generation_;
    // The zero timer lets the opening return to the event loop first. If the grid is still loading
    // when it fires, GridReset makes the next attempt.
    QTimer::singleShot(0, this, [this] { StartDueBuild(); });
}

void TExplorerTree::GridReset() {
    StartDueBuild();
}

void TExplorerTree::StartDueBuild() {
    // Both the timer and GridReset come here; the first to find the grid idle starts the reader,
    // and a build replaced meanwhile is no longer due.
    if (!ReadDue() || host_.GridLoading()) return;
    // Generations count up from 0, so -1 matches none and a second call does nothing.
    dueGeneration_ = -1;
    StartBackgroundBuild(generation_);
}

void TExplorerTree::RowsArrived(int generation, std::vector<TGroupRow> rows,
                                std::exception_ptr failure) {
    // Done before the checks, so that a stale build's reader is released too.
    pendingReaders_.erase(generation);
    if (generation != generation_ || form_.tvGroup->topLevelItemCount() == 0) return;
    // The records changed during the reading, so these rows are discarded and one new read covers
    // the changes made so far. The flag is reset first, so that later changes can set it again.
    if (std::exchange(rowsOutdated_, false)) {
        StartBackgroundBuild(++generation_);
        return;
    }
    // The window's own session may hold what the reader's lacked.
    if (failure) rows = ReadGroupRows();
    // Equal rows leave the tree untouched; after a background Rebuild builtRows_ is empty, so an
    // empty result keeps the bare root. GroupsShown is announced in both cases.
    if (rows != builtRows_) ShowRows(rows);
    Q_EMIT GroupsShown();
}

void TExplorerTree::BuildTree(const std::vector<TGroupRow>& rows) {
    QTreeWidget& tree = *form_.tvGroup;
    // Clearing and filling the tree can move the current item, and without this guard Select would
    // filter the records on it.
    platform::TScopedValue<bool> building(building_, true);
    form_.ThumbsValid = false;
    tree.clear();
    auto* root = new QTreeWidgetItem(&tree, {QString::fromStdString(form_.Collection.Name)});
    TGroupTreeBuilder builder(*root, levelFields_);
    for (const TGroupRow& row : rows) builder.AddRow(row);
    builtRows_ = rows;
}

namespace {

// A node's captions from the root's child down to it.
QStringList PathOf(const QTreeWidgetItem& node) {
    // The root itself gives an empty path, which NodeAt resolves back to the root; a node 1950
    // under Peru gives Peru, 1950.
    QStringList path;
    for (const QTreeWidgetItem* item = &node; item->parent() != nullptr; item = item->parent())
        path.prepend(item->text(0));
    return path;
}

QTreeWidgetItem* NodeAt(QTreeWidgetItem& root, const QStringList& path) {
    QTreeWidgetItem* node = &root;
    for (const QString& caption : path) {
        QTreeWidgetItem* child = nullptr;
        for (int i = 0; i < node->childCount() && child == nullptr; ++i) {
            if (node->child(i)->text(0) == caption) child = node->child(i);
        }
        // A group that has vanished at some level ends the search, and the callers skip that node.
        if (child == nullptr) return nullptr;
        node = child;
    }
    return node;
}

}  // namespace

void TExplorerTree::FollowRecords() {
    QTreeWidget& tree = *form_.tvGroup;
    if (form_.Collection.CID == -1 || levelFields_.empty() || tree.topLevelItemCount() == 0) return;
    // The reader due to start reads the records as they are by then.
    if (ReadDue()) return;
    if (Building()) {
        // Its rows may be of before the change; one reader at a time, however many changes.
        rowsOutdated_ = true;
        return;
    }
    if (GroupsInBackground()) {
        // The old groups stay visible during the read; the new number makes RowsArrived accept
        // this reader's rows.
        StartBackgroundBuild(++generation_);
        return;
    }
    std::vector<TGroupRow> rows = ReadGroupRows();
    if (rows != builtRows_) ShowRows(rows);
}

void TExplorerTree::ShowRows(const std::vector<TGroupRow>& rows) {
    QTreeWidget& tree = *form_.tvGroup;
    // Nodes are remembered by their captions, since BuildTree deletes the items themselves.
    std::vector<QStringList> expanded;
    for (QTreeWidgetItemIterator it(&tree); *it != nullptr; ++it) {
        if ((*it)->isExpanded()) expanded.push_back(PathOf(**it));
    }
    const QTreeWidgetItem* current = tree.currentItem();
    // No value means that nothing was selected, while an empty path means the root.
    const std::optional<QStringList> selected =
        current != nullptr ? std::optional<QStringList>(PathOf(*current)) : std::nullopt;
    BuildTree(rows);
    // BuildTree's own guard has ended by now, and setCurrentItem below must not filter the records
    // again.
    platform::TScopedValue<bool> building(building_, true);
    QTreeWidgetItem& root = *tree.topLevelItem(0);
    for (const QStringList& path : expanded) {
        if (QTreeWidgetItem* node = NodeAt(root, path)) node->setExpanded(true);
    }
    if (selected) {
        // When the selected group is gone, no node is selected in its place and the tables keep
        // their filter.
        if (QTreeWidgetItem* node = NodeAt(root, *selected)) tree.setCurrentItem(node);
    }
}

void TExplorerTree::Select(QTreeWidgetItem& node) {
    if (building_ || form_.Collection.CID == -1) return;
    form_.ThumbsValid = false;
    if (node.parent() == nullptr) {
        SelectRoot();
    } else {
        SelectGroupNode(node);
    }
}

void TExplorerTree::SelectRoot() {
    const std::string filter = "cid=" + std::to_string(form_.Collection.CID);
    {
        platform::TScopedValue<bool> loading(form_.Loading, true);
        ApplyRecordFilter(*form_.tbl, filter);
        ShowPreviewWhenEmpty(form_);
        form_.tbl->First();
        host_.RenderPreview();
        form_.Collection.BaseFilter = filter;
        ApplyRecordFilter(*form_.ftbl, filter);
        if (host_.ThumbnailViewShown()) host_.RefreshThumbnails();
        // The whole collection is no group, so new records get no values from it.
        form_.Collection.GroupValues.clear();
    }
    ShowRecordCount(form_);
}

void TExplorerTree::SelectGroupNode(QTreeWidgetItem& node) {
    std::vector<TGroupNode> path;
    for (QTreeWidgetItem* item = &node; item->parent() != nullptr; item = item->parent()) {
        const int level = NodeLevel(*item);
        // Levels count from 1 below the root, so level 1 reads levelFields_[0]; a node deeper than
        // the fields adds no condition.
        if (level > static_cast<int>(levelFields_.size())) continue;
        TGroupNode& step = path.emplace_back();
        step.Field = levelFields_[level - 1];
        const platform::db::TField* field = form_.ftbl->FindField(step.Field);
        // A field that cannot be found counts as Other, which SelectGroup passes over, so that
        // level does not narrow the records.
        step.Kind = field != nullptr ? GroupKindOf(field->DataType()) : TGroupKind::Other;
        step.Caption = item->text(0).toStdString();
        step.Date = NodeDate(*item);
    }
    const TGroupSelection selection =
        SelectGroup(path, FilterFormat(*form_.Koralind), platform::CurrentFormatSettings());
    const std::string filter = GroupFilter(form_.Collection.CID, selection.Condition);
    {
        platform::TScopedValue<bool> loading(form_.Loading, true);
        // Kept so that both tables show the same records if the second filter fails: ftbl gets its
        // old filter back and the error goes on. BaseFilter and GroupValues are set after both
        // succeed, so they still describe the earlier selection.
        const std::string previous = form_.ftbl->Filter();
        ApplyRecordFilter(*form_.ftbl, filter);
        try {
            ApplyRecordFilter(*form_.tbl, filter);
        } catch (...) {
            ApplyRecordFilter(*form_.ftbl, previous);
            throw;
        }
        ShowPreviewWhenEmpty(form_);
        form_.Collection.BaseFilter = filter;
        form_.Collection.GroupValues = selection.GroupValues;
    }
    if (host_.ThumbnailViewShown()) host_.RefreshThumbnails();
    if (PreviewPageActive(form_)) host_.RenderPreview();
    try {
        ShowRecordCount(form_);
    } catch (const std::exception&) {
        // A count that fails leaves the panel as it was; the records are filtered all the same.
    }
}

}  // namespace koralind::app::explorer
