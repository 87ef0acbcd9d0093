// The thumbnail view of a collection of photographs: KORALIND_BENCH_THUMBS records (10,000 by
// default) each holding a JPEG of 1024 x 768 at quality 90, built into "64 * 64" thumbnails once
// with every picture rendered and cached, then again from the cache alone. Beside the first build:
// the pictures per second per core it reached, the cores it kept busy, and what libjpeg-turbo's
// scaled decode of the same pictures reaches alone on one core.

#include <benchmark/benchmark.h>

#include <turbojpeg.h>
#include <unistd.h>

#include <QApplication>
#include <QPainter>
#include <QRadialGradient>
#include <QRandomGenerator>
#include <algorithm>
#include <chrono>
#include <ctime>
#include <functional>
#include <memory>
#include <vector>

#include "app/collections/collections_controller.h"
#include "app/program/folder_seeding.h"
#include "app/program/script_registration.h"
#include "app/shell/main_window.h"
#include "app/thumbnails/thumbnails_controller.h"
#include "app/program/command_groups.h"
#include "bench/app/bench_program.h"
#include "bench/app/side_by_side.h"
#include "collection/controls/picture/jpeg_codec.h"
#include "collection/controls/picture/jpeg_scaled_decoder.h"
#include "collection/install/collection_creation.h"
#include "platform/db/field.h"
#include "sql/database.h"
#include "sql/table.h"

namespace koralind::app {
namespace {

int RecordCount() {
    const char* text = ::getenv("KORALIND_BENCH_THUMBS");
    const int count = text != nullptr ? std::atoi(text) : 0;
    return count > 0 ? count : 10000;
}

// A photograph-like picture: gradients, shapes and fine grain, so that it compresses about as a
// photo does (some 100 KB at quality 90; 10,000 of 200 KB would pass the 2 GB a table's BLOB
// file holds).
QByteArray Photograph(int seed) {
    QImage image(1024, 768, QImage::Format_RGB32);
    QRandomGenerator random(static_cast<quint32>(seed));
    QPainter painter(&image);
    QLinearGradient sky(0, 0, 1024, 768);
    sky.setColorAt(0, QColor::fromHsv(random.bounded(360), 160, 220));
    sky.setColorAt(1, QColor::fromHsv(random.bounded(360), 200, 120));
    painter.fillRect(image.rect(), sky);
    for (int shape = 0; shape < 12; ++shape) {
        QRadialGradient blob(random.bounded(1024), random.bounded(768), 40 + random.bounded(200));
        blob.setColorAt(0, QColor::fromHsv(random.bounded(360), 220, 240));
        blob.setColorAt(1, Qt::transparent);
        painter.fillRect(image.rect(), blob);
    }
    painter.end();
    for (int y = 0; y < image.height(); ++y) {
        auto* line = reinterpret_cast<QRgb*>(image.scanLine(y));
        for (int x = 0; x < image.width(); ++x) {
            const int grain = static_cast<int>(random.bounded(7)) - 3;
            const QRgb p = line[x];
            line[x] =
                qRgb(std::clamp(qRed(p) + grain, 0, 255), std::clamp(qGreen(p) + grain, 0, 255),
                     std::clamp(qBlue(p) + grain, 0, 255));
        }
    }
    return collection::EncodeJpeg(image);
}

// The program with the collection open on its records and the thumbnail view shown.
class PhotoCollection {
public:
    PhotoCollection() {
        SeedProgramFolder(home_.AppPath());
        program_ = bench::StartProgram(home_.AppPath());
        TForm1& form = program_->Window();
        const std::int32_t cid =
            collection::CreateCollection(*form.Koralind, "koralind-stamps", "Photographs");
        program_->Groups().Collections->RefreshCollections();
        program_->Groups().Collections->OpenCollection(*program_->Groups().Collections->ItemOf(cid));
        // A few dozen distinct photographs, each record its own copy of one.
        std::vector<std::string> photographs;
        for (int i = 0; i < 40; ++i) {
            photographs_.push_back(Photograph(i));
            photographs.push_back(photographs_.back().toStdString());
            pictureBytes_ += double(photographs.back().size()) / 40;
        }
        sql::TOSTRELTable& table = *form.ftbl;
        const int count = RecordCount();
        for (int i = 0; i < count; ++i) {
            table.Append();
            table.FieldByName("CID").SetAsInteger(cid);
            table.FieldByName("Title").SetAsString("Photograph " + std::to_string(i));
            table.FieldByName("Picture").SetAsString(
                photographs[std::size_t(i) % photographs.size()]);
            table.Post();
        }
        form.tbl->Refresh();
        form.ShowThumbnailView();
        // On the collector's disk the pictures were written long before; here they would still
        // be in the kernel's cache, and the build's first commit would wait for all 90 MB.
        ::sync();
    }
    ~PhotoCollection() { program_->Window().close(); }

    TCommandGroups& Groups() { return program_->Groups(); }
    double PictureBytes() const { return pictureBytes_; }
    const std::vector<QByteArray>& Photographs() const { return photographs_; }

private:
    bench::ScratchHome home_;
    std::unique_ptr<TProgram> program_;
    std::vector<QByteArray> photographs_;
    double pictureBytes_ = 0;  // on average
};

// The processor time of every thread of the program: the decoding runs on worker threads.
double ProcessCpuSeconds() {
    timespec now{};
    ::clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
    return double(now.tv_sec) + double(now.tv_nsec) / 1e9;
}

double SecondsOf(const std::function<void()>& work) {
    const auto start = std::chrono::steady_clock::now();
    work();
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// libjpeg-turbo alone on this thread: the photographs decoded at the scale that covers the box,
// for about a second; pictures per second.
double ScaledDecodesPerSecond(const std::vector<QByteArray>& photographs, QSize box) {
    tjhandle decoder = tjInitDecompress();
    std::vector<unsigned char> pixels;
    int decoded = 0;
    const auto start = std::chrono::steady_clock::now();
    double seconds = 0;
    while (seconds < 1.0) {
        for (const QByteArray& jpeg : photographs) {
            const auto* bytes = reinterpret_cast<const unsigned char*>(jpeg.constData());
            int width = 0;
            int height = 0;
            int subsampling = 0;
            int colourspace = 0;
            tjDecompressHeader3(decoder, bytes, static_cast<unsigned long>(jpeg.size()), &width,
                                &height, &subsampling, &colourspace);
            const QSize scaled = collection::JpegScaledSizeCovering(QSize(width, height), box);
            pixels.resize(std::size_t(scaled.width()) * std::size_t(scaled.height()) * 4);
            if (tjDecompress2(decoder, bytes, static_cast<unsigned long>(jpeg.size()),
                              pixels.data(), scaled.width(), 0, scaled.height(), TJPF_BGRX,
                              0) == 0) {
                ++decoded;
            }
        }
        seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    }
    tjDestroy(decoder);
    return decoded / seconds;
}

// One collection for both builds, made and dropped inside the case (the sessions end after the
// last case). The case's time is the first build's; the counters give both.
void BM_ThumbnailBuilds(benchmark::State& state) {
    static const TScriptRegistration scripts;
    PhotoCollection photos;
    TThumbnailsController& thumbnails = *photos.Groups().Thumbnails;
    const int count = RecordCount();
    for (auto _ : state) {
        const double cpuBefore = ProcessCpuSeconds();
        double first = 0;
        const double held = bench::LongestEventLoopHoldMs(
            [&] { first = SecondsOf([&] { thumbnails.RefreshThumbnails(); }); });
        const double cpu = ProcessCpuSeconds() - cpuBefore;
        if (thumbnails.LastBuild().Rendered != count) {
            state.SkipWithError("not every picture was rendered");
        }
        double second = 0;
        for (int run = 0; run < 3; ++run) {
            second += SecondsOf([&] { thumbnails.RefreshThumbnails(); }) / 3;
            if (thumbnails.LastBuild().FromCache != count) {
                state.SkipWithError("a thumbnail was not taken from the cache");
            }
        }
        state.SetIterationTime(first);
        state.counters["records"] = count;
        state.counters["picture_kb"] = photos.PictureBytes() / 1024;
        state.counters["rendered_s"] = first;
        state.counters["rendered_cpu_s"] = cpu;
        state.counters["cores"] = cpu / first;
        state.counters["pictures_per_s_core"] = count / cpu;
        state.counters["libjpeg_scaled_per_s"] =
            ScaledDecodesPerSecond(photos.Photographs(), QSize(64, 64));
        state.counters["held_ms"] = held;
        state.counters["from_cache_s"] = second;
    }
}
BENCHMARK(BM_ThumbnailBuilds)->Unit(benchmark::kSecond)->UseManualTime()->Iterations(1);

}  // namespace
}  // namespace koralind::app
