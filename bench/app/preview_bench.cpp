// From moving to the next record to its default preview shown again: the sample stamps
// collection's own preview report (VBScript, the record's fields and its picture fitted into
// 240 by 240), over records that each carry a 1024 by 768 JPEG picture.

#include <benchmark/benchmark.h>

#include <QBuffer>
#include <QColor>
#include <QCoreApplication>
#include <QImage>
#include <QTextDocument>

#include "app/collections/collections_controller.h"
#include "app/preview/preview_controller.h"
#include "app/program/folder_seeding.h"
#include "app/program/script_registration.h"
#include "app/program/command_groups.h"
#include "bench/app/bench_program.h"
#include "collection/install/collection_creation.h"
#include "collection/install/database_access.h"
#include "platform/db/field.h"
#include "sql/table.h"

namespace koralind::app {
namespace {

constexpr int kRecords = 20;

QByteArray Picture(int record) {
    QImage image(1024, 768, QImage::Format_RGB32);
    // Spreads the hues evenly: 20 records step by 18 degrees, from 0 to 342, within the 0 to 359
    // that fromHsv takes.
    image.fill(QColor::fromHsv(record * 360 / kRecords, 200, 220));
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "JPEG", 90);
    return bytes;
}

void BM_NextRecordToDefaultPreview(benchmark::State& state) {
    static const TScriptRegistration scripts;
    const bench::ScratchHome home;
    SeedProgramFolder(home.AppPath());
    std::unique_ptr<TProgram> program = bench::StartProgram(home.AppPath());
    TForm1& form = program->Window();
    const std::int32_t cid =
        collection::CreateCollection(*form.Koralind, "koralind-stamps", "Stamps");
    for (int record = 0; record < kRecords; ++record) {
        collection::NewQuery(*form.Koralind, "insert into Stamps (CID, Title, Country) values (" +
                                                 std::to_string(cid) + ", 'Stamp " +
                                                 std::to_string(record) + "', 'Utopia')")
            ->ExecSQL();
    }
    program->Groups().Collections->RefreshCollections();
    program->Groups().Collections->OpenCollection(*program->Groups().Collections->ItemOf(cid));
    sql::TOSTRELTable& records = *form.tbl;
    int record = 0;
    for (records.First(); !records.Eof(); records.Next()) {
        records.Edit();
        // toStdString() copies the array by its length, so zero bytes in the JPEG do not cut it
        // short. The counter gives each record its own hue.
        records.FieldByName("Picture").SetAsString(Picture(record++).toStdString());
        records.Post();
    }
    records.First();

    for (auto _ : state) {
        records.Next();
        // Wraps from the last record to the first, so 20 records serve however many iterations the
        // minimum time calls for.
        if (records.Eof()) records.First();
        // Rendered by a direct call, since this loop does not process the window's events.
        program->Groups().Preview->RenderPreview();
        // Looks the picture up in the document by the URL for its 240 by 240 fit, so a page with
        // text but no picture fails the case. The lookup falls inside the timed part.
        if (form.wb->document()
                ->resource(QTextDocument::ImageResource,
                           QUrl(QStringLiteral("dbimageresize:Picture,240,240,-1")))
                .isNull()) {
            state.SkipWithError("the picture was not shown");
        }
        state.PauseTiming();
        // No event loop runs between iterations, so objects given to deleteLater() would pile up;
        // they are freed here, untimed.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        state.ResumeTiming();
    }
    // Closed while the program and its folder still exist; on return the program is destroyed
    // first, then the folder.
    form.close();
}
BENCHMARK(BM_NextRecordToDefaultPreview)->Unit(benchmark::kMillisecond)->MinTime(2.0);

}  // namespace
}  // namespace koralind::app
