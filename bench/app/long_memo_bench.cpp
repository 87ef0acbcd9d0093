// A record whose memo holds 10 MB of text, in the sample stamps collection: from choosing the
// record to its default preview shown (the collection's own VBScript report, which writes the
// notes into the page), the Edit page's memo box showing the record, and pasting the longest
// text the box edits into it. Each should take a few hundred milliseconds at most.

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QClipboard>
#include <QCoreApplication>

#include "app/collections/collections_controller.h"
#include "app/preview/preview_controller.h"
#include "app/program/command_groups.h"
#include "app/program/folder_seeding.h"
#include "app/program/script_registration.h"
#include "app/records/records_controller.h"
#include "bench/app/bench_program.h"
#include "collection/controls/data_aware/dx_db_memo.h"
#include "collection/install/collection_creation.h"
#include "collection/install/database_access.h"
#include "platform/db/field.h"
#include "sql/table.h"

namespace koralind::app {
namespace {

constexpr std::size_t kMemoBytes = 10'000'000;

// Words without a line break: the viewer and the box lay a paragraph out whole.
std::string LongNotes(std::size_t bytes) {
    static const std::string words = "a stamp <of> the & first issue, ";
    std::string text;
    // The loop overshoots by less than one phrase, so this room lets the string grow without
    // reallocating.
    text.reserve(bytes + words.size());
    while (text.size() < bytes) text += words;
    // Cuts the last phrase to give exactly the length asked: for 40 bytes, two phrases of 32 make
    // 64, cut to 40. The text is plain ASCII, so the cut splits no character.
    text.resize(bytes);
    return text;
}

// The program with the sample stamps collection open on two records, the second with the
// long notes.
class LongMemoProgram {
public:
    LongMemoProgram() {
        // Static, so one registration serves the whole process although each repetition builds a
        // new program.
        static const TScriptRegistration scripts;
        SeedProgramFolder(home_.AppPath());
        program_ = bench::StartProgram(home_.AppPath());
        TForm1& form = Window();
        const std::int32_t cid =
            collection::CreateCollection(*form.Koralind, "koralind-stamps", "Stamps");
        for (const char* title : {"Short", "Long"}) {
            collection::NewQuery(*form.Koralind, "insert into Stamps (CID, Title) values (" +
                                                     std::to_string(cid) + ", '" + title + "')")
                ->ExecSQL();
        }
        TCommandGroups& groups = program_->Groups();
        groups.Collections->RefreshCollections();
        groups.Collections->OpenCollection(*groups.Collections->ItemOf(cid));
        sql::TOSTRELTable& records = *form.tbl;
        // The notes go to whichever record comes last, and the cases below move with Last() too,
        // so both mean the same record.
        records.Last();
        records.Edit();
        records.FieldByName("Notes").SetAsString(LongNotes(kMemoBytes));
        records.Post();
        // Leaves the record without notes current, so that the first Last() of a case is a real
        // move.
        records.First();
    }
    ~LongMemoProgram() { Window().close(); }
    LongMemoProgram(const LongMemoProgram&) = delete;
    LongMemoProgram& operator=(const LongMemoProgram&) = delete;

    TForm1& Window() { return program_->Window(); }
    TCommandGroups& Groups() { return program_->Groups(); }
    // processEvents() alone leaves objects given to deleteLater() waiting when no event loop has
    // been entered, so those deletions are sent first.
    void ReturnToEventLoop() {
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QCoreApplication::processEvents();
    }

private:
    // Declared before program_ and so destroyed after it: the folder is removed only once the
    // program is gone.
    const bench::ScratchHome home_;
    std::unique_ptr<TProgram> program_;
};

void BM_LongMemoPreview(benchmark::State& state) {
    LongMemoProgram program;
    sql::TOSTRELTable& records = *program.Window().tbl;
    for (auto _ : state) {
        records.Last();
        program.ReturnToEventLoop();
        state.PauseTiming();
        if (program.Groups().Preview->PreviewHTML.size() < 10)
            state.SkipWithError("the preview was not shown");
        records.First();
        program.ReturnToEventLoop();
        state.ResumeTiming();
    }
}
// One iteration in each of five repetitions: each sample comes from a newly built program, so none
// gains from an earlier showing of the notes.
BENCHMARK(BM_LongMemoPreview)->Unit(benchmark::kMillisecond)->Iterations(1)->Repetitions(5);

// Finds the box by the field it is bound to, after page 1 is shown; memos without a field are
// passed over. Null when no box is bound to Notes, which callers must test.
collection::TdxDBMemo* NotesBox(LongMemoProgram& program) {
    program.Groups().Records->ShowPage(1);
    for (auto* memo : program.Window().findChildren<collection::TdxDBMemo*>()) {
        if (memo->Field() != nullptr && memo->Field()->FieldName() == "Notes") return memo;
    }
    return nullptr;
}

void BM_LongMemoEditPage(benchmark::State& state) {
    LongMemoProgram program;
    sql::TOSTRELTable& records = *program.Window().tbl;
    collection::TdxDBMemo* notes = NotesBox(program);
    if (notes == nullptr) {
        state.SkipWithError("no notes box");
        return;
    }
    // repaint() does nothing on a hidden widget, so the box must be visible for its painting to be
    // timed.
    notes->show();
    for (auto _ : state) {
        records.Last();
        notes->repaint();
        program.ReturnToEventLoop();
        state.PauseTiming();
        records.First();
        program.ReturnToEventLoop();
        state.ResumeTiming();
    }
}
BENCHMARK(BM_LongMemoEditPage)->Unit(benchmark::kMillisecond)->Iterations(1)->Repetitions(5);

void BM_LongMemoPaste(benchmark::State& state) {
    LongMemoProgram program;
    collection::TdxDBMemo* notes = NotesBox(program);
    if (notes == nullptr) {
        state.SkipWithError("no notes box");
        return;
    }
    notes->show();
    // Ten characters short of the box's limit. ASCII text has as many QString characters as bytes,
    // so a byte length serves here.
    const QString pasted = QString::fromStdString(
        LongNotes(static_cast<std::size_t>(collection::kMaxMemoEdited) - 10));
    for (auto _ : state) {
        state.PauseTiming();
        program.Window().tbl->First();
        program.Window().tbl->Cancel();
        notes->setFocus();
        QApplication::clipboard()->setText(pasted);
        program.ReturnToEventLoop();
        state.ResumeTiming();
        notes->paste();
        notes->repaint();
        program.ReturnToEventLoop();
        state.PauseTiming();
        // The current record has no notes, so a failed paste leaves the document almost empty;
        // half the limit tells the two apart without relying on an exact count.
        if (notes->document()->characterCount() < collection::kMaxMemoEdited / 2)
            state.SkipWithError("nothing was pasted");
        // Drops the pasted text unsaved, so that the next pass does not start from it.
        program.Window().tbl->Cancel();
        state.ResumeTiming();
    }
}
BENCHMARK(BM_LongMemoPaste)->Unit(benchmark::kMillisecond)->Iterations(1)->Repetitions(5);

}  // namespace
}  // namespace koralind::app
