// Opening a collection of 100,000 items (KORALIND_BENCH_ROWS changes the number) until the
// record grid shows its first page: the collection's tables, filters and edit pages, the grid's
// columns and the rows it paints. Arg 1: the grid in Standard Grid Mode, reading the rows it
// shows; arg 0: reading every record (grouped by Country, as the stamps template has it).

#include <benchmark/benchmark.h>

#include <QCheckBox>
#include <QTableView>
#include <string>

#include "app/browser/browser_controller.h"
#include "app/browser/record_grid.h"
#include "app/collections/collections_controller.h"
#include "app/program/folder_seeding.h"
#include "app/program/script_registration.h"
#include "app/settings/options_form.h"
#include "app/program/command_groups.h"
#include "bench/app/bench_program.h"
#include "collection/install/collection_creation.h"
#include "collection/install/database_access.h"

namespace koralind::app {
namespace {

int BenchRows() {
    const char* rows = ::getenv("KORALIND_BENCH_ROWS");
    return rows != nullptr ? std::max(1, std::atoi(rows)) : 100000;
}

void FillStamps(sql::TOSTRELDatabase& database, std::int32_t cid, int rows) {
    static const char* const countries[] = {"France", "Germany", "Italy", "Japan", "Peru", "Spain", "Sweden"};
    collection::TDatabaseTransaction transaction(database);
    std::unique_ptr<sql::TOSTRELTable> stamps = collection::NewTable(database, "Stamps");
    stamps->Open();
    for (int row = 0; row < rows; ++row) {
        stamps->Append();
        stamps->FieldByName("CID").SetAsInteger(cid);
        stamps->FieldByName("Title").SetAsString("Stamp " + std::to_string(row));
        stamps->FieldByName("Country").SetAsString(countries[row % 7]);
        stamps->FieldByName("Year").SetAsInteger(1840 + row % 180);
        stamps->Post();
    }
    stamps->Close();
    transaction.Commit();
}

void BM_OpenCollectionToFirstGridPage(benchmark::State& state) {
    static const TScriptRegistration scripts;
    const bool partial = state.range(0) == 1;
    const bench::ScratchHome home;
    SeedProgramFolder(home.AppPath());
    std::unique_ptr<TProgram> program = bench::StartProgram(home.AppPath());
    TForm1& form = program->Window();
    const std::int32_t cid = collection::CreateCollection(*form.Koralind, "koralind-stamps", "World Stamps");
    const int rows = BenchRows();
    FillStamps(*form.Koralind, cid, rows);
    program->Groups().Collections->RefreshCollections();
    form.frmOptions->cbxPartialLoad->setChecked(partial);
    program->Groups().Browser->ApplyGridMode(partial);

    for (auto _ : state) {
        program->Groups().Collections->OpenCollection(*program->Groups().Collections->ItemOf(cid));
        form.grdreport->viewport()->repaint();
        state.PauseTiming();
        const TRecordGridModel& model = program->Groups().Browser->Grid->Model();
        if (model.RecordCount() != rows || !model.index(0, 0).data().isValid()) {
            state.SkipWithError("the grid does not show the collection's records");
        }
        program->Groups().Collections->CloseCollection();
        state.ResumeTiming();
    }
    form.close();
}
BENCHMARK(BM_OpenCollectionToFirstGridPage)->ArgName("partial")->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond)->MinTime(2.0);

}  // namespace
}  // namespace koralind::app
