// The collection explorer and the search bar on a collection of 100,000 items (200 countries,
// 5 conditions, one title in 100 holding "Penny"): rebuilding the grouped tree, selecting a node and
// searching, each until the records are filtered and their count is in the status bar; the
// rebuild until the tree holds its groups (the grouped query runs on the explorer's reader thread,
// a search's statement on the search bar's).
// KORALIND_BENCH_ROWS=<n> changes the number of items. SQLite's lines: the tree's GROUP BY; the
// records of the selection or the search and their count.

#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QPushButton>
#include <QTreeWidget>
#include <memory>
#include <string>

#include "app/browser/browser_controller.h"
#include "app/browser/record_grid.h"
#include "app/collections/collections_controller.h"
#include "app/explorer/explorer_tree.h"
#include "app/program/command_groups.h"
#include "app/program/folder_seeding.h"
#include "app/program/script_registration.h"
#include "app/search/search_bar.h"
#include "bench/app/bench_program.h"
#include "bench/app/side_by_side.h"
#include "bench/app/stamp_rows.h"
#include "collection/install/collection_creation.h"
#include "platform/db/field.h"
#include "sql/table.h"

namespace koralind::app::bench {
namespace {

// Rebuilds the tree and serves the window's events until its groups are shown.
void RebuildUntilGroupsShown(explorer::TExplorerTree& explorer) {
    bool shown = false;
    const QMetaObject::Connection watch = QObject::connect(
        &explorer, &explorer::TExplorerTree::GroupsShown, [&shown] { shown = true; });
    explorer.Rebuild();
    while (!shown) QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    QObject::disconnect(watch);
}

// The program with the collection open, grouped by country and condition, and the same stamps
// on SQLite.
class LargeCollection {
public:
    LargeCollection() {
        static const TScriptRegistration scripts;
        SeedProgramFolder(home_.AppPath());
        program_ = StartProgram(home_.AppPath());
        TForm1& form = Window();
        cid_ = collection::CreateCollection(*form.Koralind, "koralind-stamps", "World Stamps");
        FillStamps(*form.Koralind, cid_, StampCount());
        sqlite_ = std::make_unique<TSqliteStamps>(home_.AppPath(), cid_);
        Groups().Collections->RefreshCollections();
        Groups().Collections->OpenCollection(*Groups().Collections->ItemOf(cid_));
        form.Collection.GroupedFields = {"Country", "Condition"};
        RebuildUntilGroupsShown(*Groups().Explorer);
    }
    ~LargeCollection() {
        Window().close();
        program_.reset();
    }

    TForm1& Window() { return program_->Window(); }
    TCommandGroups& Groups() { return program_->Groups(); }
    TSqliteStamps& Sqlite() { return *sqlite_; }
    std::int32_t Cid() const { return cid_; }

    // The records the window's filter passes (read through ftbl, which follows it) and their
    // count as the status bar shows it. The grid's reading of a large selection, which goes on
    // off the window's thread after the timed work, ends first, so that it takes no time from
    // SQLite's line or from the next run on a benchmark's one core.
    TRowSum FilteredRows() {
        const TRecordGridModel& grid = Groups().Browser->Grid->Model();
        while (grid.Loading()) QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
        TRowSum sum;
        sql::TOSTRELTable& records = *Window().ftbl;
        const platform::db::TField& itemId = records.FieldByName("ITEMID");
        for (records.First(); !records.Eof(); records.Next()) {
            sum.Add(itemId.AsString());
            sum.EndRow();
        }
        const std::string status = Window().StatusText(3);
        sum.Add(status.substr(0, status.find(' ')));
        sum.EndRow();
        return sum;
    }

private:
    ScratchHome home_;
    std::unique_ptr<TProgram> program_;
    std::unique_ptr<TSqliteStamps> sqlite_;
    std::int32_t cid_ = -1;
};

void BM_ExplorerRebuild(benchmark::State& state) {
    LargeCollection world;
    QTreeWidget& tree = *world.Window().tvGroup;
    RunSideBySide(state,
                  {[&] { RebuildUntilGroupsShown(*world.Groups().Explorer); },
                   [&] {
                       TRowSum sum;
                       QTreeWidgetItem& root = *tree.topLevelItem(0);
                       for (int c = 0; c < root.childCount(); ++c) {
                           for (int k = 0; k < root.child(c)->childCount(); ++k) {
                               sum.Add(root.child(c)->text(0).toStdString());
                               sum.Add(root.child(c)->child(k)->text(0).toStdString());
                               sum.EndRow();
                           }
                       }
                       return sum;
                   },
                   [&] {
                       TRowSum sum;
                       world.Sqlite().Select(
                           "SELECT Country, Condition FROM Stamps WHERE CID = ? "
                           "GROUP BY Country, Condition ORDER BY Country, Condition",
                           {world.Cid()}, sum, 2);
                       return sum;
                   }});
}
BENCHMARK(BM_ExplorerRebuild)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(5);

// arg 0: a condition node of another country each time, so that no selection finds the records
// of an earlier one; arg 1: the root (every record), after one of them. The time is the
// selection's filter and its count; the grid, which reads every record, fills afterwards off the
// window's thread (a large selection) and is not waited for.
void BM_ExplorerSelection(benchmark::State& state) {
    LargeCollection world;
    QTreeWidget& tree = *world.Window().tvGroup;
    QTreeWidgetItem& root = *tree.topLevelItem(0);
    const auto node = [&root](int k) {
        QTreeWidgetItem& country = *root.child((7 + 13 * k) % root.childCount());
        return country.child(k % country.childCount());
    };
    const bool toRoot = state.range(0) == 1;
    int next = 0;
    QTreeWidgetItem* selected = nullptr;
    RunSideBySide(
        state,
        {[&] { tree.setCurrentItem(selected); },
         [&] { return world.FilteredRows(); },
         [&] {
             TRowSum sum;
             if (selected == &root) {
                 world.Sqlite().Select("SELECT ITEMID FROM Stamps WHERE CID = ?", {world.Cid()}, sum);
                 world.Sqlite().Select("SELECT count(*) FROM Stamps WHERE CID = ?", {world.Cid()},
                                       sum);
                 return sum;
             }
             const std::vector<TSqlValue> group = {world.Cid(),
                                                   selected->parent()->text(0).toStdString(),
                                                   selected->text(0).toStdString()};
             world.Sqlite().Select(
                 "SELECT ITEMID FROM Stamps WHERE CID = ? AND Country = ? AND Condition = ?", group,
                 sum);
             world.Sqlite().Select(
                 "SELECT count(*) FROM Stamps WHERE CID = ? AND Country = ? AND Condition = ?",
                 group, sum);
             return sum;
         },
         [&] {
             if (toRoot) {
                 tree.setCurrentItem(node(0));
                 selected = &root;
             } else {
                 selected = node(next++);
             }
         }});
}
BENCHMARK(BM_ExplorerSelection)
    ->ArgName("root")->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseManualTime()
    ->Iterations(5);

// arg 0: "penny 5" finds one title in a thousand; arg 1: "stamp" finds 99 in a hundred.
void BM_Search(benchmark::State& state) {
    LargeCollection world;
    TForm1& form = world.Window();
    const std::string text = state.range(0) == 0 ? "penny 5" : "stamp";
    form.cbSrchField->setCurrentText(QStringLiteral("Title"));
    form.edsearch->setEditText(QString::fromStdString(text));
    const std::vector<TSqlValue> match = {world.Cid(), "%" + text + "%"};
    RunSideBySide(state,
                  {[&] {
                       search::TSearchBar& bar = *world.Groups().Search;
                       bar.btnSearch->click();
                       while (bar.Searching())
                           QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
                   },
                   [&] { return world.FilteredRows(); },
                   [&] {
                       TRowSum sum;
                       world.Sqlite().Select(
                           "SELECT ITEMID FROM Stamps WHERE CID = ? AND LOWER(Title) LIKE ?",
                           match, sum);
                       world.Sqlite().Select(
                           "SELECT count(*) FROM Stamps WHERE CID = ? AND LOWER(Title) LIKE ?",
                           match, sum);
                       return sum;
                   }});
}
BENCHMARK(BM_Search)->ArgName("many")->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)
    ->UseManualTime()->Iterations(5);

}  // namespace
}  // namespace koralind::app::bench
