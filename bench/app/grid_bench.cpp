// Opening a collection of 100,000 items (KORALIND_BENCH_ROWS changes the number) until the
// record grid shows its first page: the collection's tables and filters, the grid's columns and
// the rows it paints, from a window with no collection open (the close is not timed). Arg 1: the
// grid in Standard Grid Mode, reading the rows it shows; arg 0: reading every record (grouped by
// Country, as the stamps template has it), which the grid reads off the window's thread: the time
// runs until those records show in the grid's order, and "held" tells how long the window went
// unserved meanwhile.
// SQLite's line: the rows the grid shows in its order (the first page, or every record in
// country order) and their count.

#include <benchmark/benchmark.h>

#include <QCheckBox>
#include <QCoreApplication>
#include <QTableView>
#include <string>

#include "app/browser/browser_controller.h"
#include "app/browser/record_grid.h"
#include "app/collections/collections_controller.h"
#include "app/common/paint_pending.h"
#include "app/explorer/explorer_tree.h"
#include "app/program/command_groups.h"
#include "app/program/folder_seeding.h"
#include "app/program/script_registration.h"
#include "app/settings/options_form.h"
#include "bench/app/bench_program.h"
#include "bench/app/side_by_side.h"
#include "bench/app/stamp_rows.h"
#include "collection/install/collection_creation.h"

namespace koralind::app {
namespace {

std::string GridColumnList(const TRecordGridModel& model) {
    std::string list;
    for (const TGridColumn& column : model.Columns()) list += "," + column.FieldName;
    return list;
}

void BM_OpenCollectionToFirstGridPage(benchmark::State& state) {
    static const TScriptRegistration scripts;
    const bool partial = state.range(0) == 1;
    const bench::ScratchHome home;
    SeedProgramFolder(home.AppPath());
    std::unique_ptr<TProgram> program = bench::StartProgram(home.AppPath());
    TForm1& form = program->Window();
    const std::int32_t cid = collection::CreateCollection(*form.Koralind, "koralind-stamps", "World Stamps");
    const int rows = bench::StampCount();
    bench::FillStamps(*form.Koralind, cid, rows);
    bench::TSqliteStamps sqlite(home.AppPath(), cid);
    program->Groups().Collections->RefreshCollections();
    form.frmOptions->cbxPartialLoad->setChecked(partial);
    program->Groups().Browser->ApplyGridMode(partial);
    TCollectionsController& collections = *program->Groups().Collections;
    const TRecordGridModel& model = program->Groups().Browser->Grid->Model();
    const explorer::TExplorerTree& explorer = *program->Groups().Explorer;
    const int pageRows = partial ? TRecordGridModel::kBlockRows : rows;
    std::string columns;

    bench::RunSideBySide(
        state,
        {[&] {
             collections.OpenCollection(*collections.ItemOf(cid));
             PaintPendingNow(form);
             if (model.Loading()) {
                 while (model.Loading()) QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
                 PaintPendingNow(form);
             }
         },
         [&] {
             // The explorer reads its groups on a thread of its own once the grid shows: SQLite's
             // line waits for it, untimed, so that it does not share a core with our reading.
             while (explorer.ReadersRunning())
                 QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
             bench::TRowSum sum;
             for (int position = 0; position < pageRows; ++position) {
                 const TGridRecord* record = model.CachedRecord(position);
                 sum.Add(record != nullptr ? std::to_string(record->ItemId) : "not read");
                 sum.EndRow();
             }
             sum.Add(std::to_string(model.RecordCount()));
             sum.EndRow();
             columns = GridColumnList(model);
             return sum;
         },
         [&] {
             bench::TRowSum sum;
             // Reading every record, the grid groups by country and sorts each group by the
             // collection's sort field, letter case ignored.
             const std::string& sortField = form.Collection.SortField;
             const std::string readAllOrder =
                 " ORDER BY Country, " +
                 (sortField.empty() ? std::string() : sortField + " COLLATE NOCASE, ") + "ITEMID";
             sqlite.Select("SELECT ITEMID" + columns + " FROM Stamps WHERE CID = ?" +
                               (partial ? " ORDER BY ITEMID LIMIT ?" : readAllOrder),
                           partial ? std::vector<bench::TSqlValue>{cid, pageRows}
                                   : std::vector<bench::TSqlValue>{cid},
                           sum);
             sqlite.Select("SELECT count(*) FROM Stamps WHERE CID = ?", {cid}, sum);
             return sum;
         },
         [&] {
             // Each run opens from a quiet window with no collection open, as after a start: the
             // last run's explorer has read its groups, and the window has repainted after the
             // close.
             if (form.Collection.CID == -1) return;
             while (explorer.ReadersRunning())
                 QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
             collections.CloseCollection();
             QCoreApplication::processEvents();
             PaintPendingNow(form);
         }});
    form.close();
}
BENCHMARK(BM_OpenCollectionToFirstGridPage)
    ->ArgName("partial")->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond)->UseManualTime()
    ->Iterations(5);

}  // namespace
}  // namespace koralind::app
