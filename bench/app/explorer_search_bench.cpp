// The collection explorer and the search bar on a collection of 100,000 items (200 countries,
// 5 conditions, one title in 100 holding "Penny"): rebuilding the grouped tree, selecting a node and
// searching, each until the records are filtered and their count is in the status bar.
// KORALIND_BENCH_ROWS=<n> changes the number of items.

#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <QPushButton>
#include <QTreeWidget>
#include <memory>
#include <string>

#include "app/collections/collections_controller.h"
#include "app/explorer/explorer_tree.h"
#include "app/program/folder_seeding.h"
#include "app/program/script_registration.h"
#include "app/search/search_bar.h"
#include "app/program/command_groups.h"
#include "bench/app/bench_program.h"
#include "collection/install/collection_creation.h"
#include "collection/install/database_access.h"
#include "platform/db/field.h"
#include "sql/table.h"

namespace koralind::app::bench {
namespace {

int ItemCount() {
    const char* rows = ::getenv("KORALIND_BENCH_ROWS");
    return rows != nullptr ? std::atoi(rows) : 100000;
}

// The program with the collection open, grouped by country and condition.
class LargeCollection {
public:
    LargeCollection() {
        static const TScriptRegistration scripts;
        SeedProgramFolder(home_.AppPath());
        program_ = StartProgram(home_.AppPath());
        TForm1& form = Window();
        const std::int32_t cid =
            collection::CreateCollection(*form.Koralind, "koralind-stamps", "World Stamps");
        Fill(cid);
        Groups().Collections->RefreshCollections();
        // The edit pages follow the grid as it reads every record today; the opening is not what
        // is measured here.
        form.tbl->DisableControls();
        Groups().Collections->OpenCollection(*Groups().Collections->ItemOf(cid));
        form.tbl->EnableControls();
        form.Collection.GroupedFields = {"Country", "Condition"};
        Groups().Explorer->Rebuild();
    }
    ~LargeCollection() {
        Window().close();
        program_.reset();
    }

    TForm1& Window() { return program_->Window(); }
    TCommandGroups& Groups() { return program_->Groups(); }

private:
    void Fill(std::int32_t cid) {
        static const char* const kConditions[] = {"Mint", "Used", "Hinged", "Damaged", "Fine"};
        auto table = collection::NewTable(*Window().Koralind, "Stamps");
        table->Open();
        const int count = ItemCount();
        for (int first = 0; first < count; first += 10000) {
            collection::TDatabaseTransaction transaction(*Window().Koralind);
            for (int i = first; i < count && i < first + 10000; ++i) {
                table->Append();
                table->FieldByName("CID").SetAsInteger(cid);
                table->FieldByName("Title")
                    .SetAsString((i % 100 == 0 ? "Penny " : "Stamp ") + std::to_string(i));
                table->FieldByName("Country").SetAsString("Country " + std::to_string(i % 200));
                table->FieldByName("Condition").SetAsString(kConditions[i / 200 % 5]);
                table->FieldByName("Year").SetAsInteger(1840 + i % 180);
                table->Post();
            }
            transaction.Commit();
        }
    }

    ScratchHome home_;
    std::unique_ptr<TProgram> program_;
};

void ReportRecords(benchmark::State& state, TForm1& form) {
    state.counters["records"] = form.tbl->RecordCount();
    if (form.StatusText(3).empty()) state.SkipWithError("no record count shown");
}

void BM_ExplorerRebuild(benchmark::State& state) {
    LargeCollection world;
    for (auto _ : state) world.Groups().Explorer->Rebuild();
    state.counters["countries"] = world.Window().tvGroup->topLevelItem(0)->childCount();
}
BENCHMARK(BM_ExplorerRebuild)->Unit(benchmark::kMillisecond);

// Alternates between two condition nodes of two countries, so each selection filters anew.
void BM_ExplorerSelection(benchmark::State& state) {
    LargeCollection world;
    QTreeWidgetItem& root = *world.Window().tvGroup->topLevelItem(0);
    QTreeWidgetItem* nodes[] = {root.child(7)->child(2), root.child(120)->child(4)};
    int next = 0;
    for (auto _ : state) {
        world.Window().tvGroup->setCurrentItem(nodes[next]);
        next = 1 - next;
    }
    ReportRecords(state, world.Window());
}
BENCHMARK(BM_ExplorerSelection)->Unit(benchmark::kMillisecond);

// arg 0: "penny 5" finds one title in a thousand; arg 1: "stamp" finds 99 in a hundred.
void BM_Search(benchmark::State& state) {
    LargeCollection world;
    TForm1& form = world.Window();
    form.cbSrchField->setCurrentText(QStringLiteral("Title"));
    form.edsearch->setEditText(state.range(0) == 0 ? QStringLiteral("penny 5")
                                                   : QStringLiteral("stamp"));
    for (auto _ : state) world.Groups().Search->btnSearch->click();
    ReportRecords(state, form);
}
BENCHMARK(BM_Search)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace koralind::app::bench
