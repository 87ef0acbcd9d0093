// Backup and restore of a catalogue's data folder: 500 MB (KORALIND_BENCH_MB to change it) of
// item tables whose rows carry JPEG pictures, beside the system tables, in one scratch folder.
// The backup copies every file into the temp folder and packs the copies into one archive; the
// restore unpacks the archive into a staging folder, checks it and moves the files into the data
// folder. Each runs once; the restore's result is checked against the folder as it was backed up.
#include <benchmark/benchmark.h>

#include <QBuffer>
#include <QCoreApplication>
#include <QImage>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "app/backup/backup_host.h"
#include "app/backup/database_backup.h"
#include "app/backup/database_restore.h"
#include "bench/support/scratch_folder.h"
#include "collection/common/prompts.h"
#include "collection/install/system_tables.h"
#include "platform/db/field.h"
#include "sql/database.h"
#include "sql/query.h"
#include "sql/session.h"
#include "sql/session_list.h"
#include "sql/table.h"

namespace koralind::bench::backup {
namespace {

using app::backup::IBackupHost;
using app::backup::TBackupSetting;

// The main window with nothing open: the commands' closing and reopening cost nothing here.
class IdleWindow : public IBackupHost {
public:
    void CloseTables() override {}
    void ReopenSystemTables() override {}
    std::string ItemTableName() const override { return "items1"; }
    void RefreshCollections() override {}
    void ShowStatus(const std::string&) override {}
    void SetGauge(int) override {}
};

std::int64_t MegabytesWanted() {
    const char* text = std::getenv("KORALIND_BENCH_MB");
    return text != nullptr ? std::atoll(text) : 500;
}

// Photographs stand-ins: noise compresses as badly as a photograph, so JPEG keeps it large.
std::vector<std::string> Pictures() {
    std::vector<std::string> pictures;
    std::mt19937 random(7);
    for (int i = 0; i < 8; ++i) {
        QImage image(800, 600, QImage::Format_RGB32);
        for (int y = 0; y < image.height(); ++y) {
            auto* line = reinterpret_cast<std::uint32_t*>(image.scanLine(y));
            for (int x = 0; x < image.width(); ++x) line[x] = random();
        }
        QByteArray bytes;
        QBuffer buffer(&bytes);
        buffer.open(QIODevice::WriteOnly);
        if (!image.save(&buffer, "JPG", 90)) throw std::runtime_error("no JPEG writer");
        pictures.emplace_back(bytes.constData(), static_cast<std::size_t>(bytes.size()));
    }
    return pictures;
}

// Every file below the folder with a checksum of its bytes.
std::map<std::string, std::uint64_t> FolderSums(const std::string& folder) {
    std::map<std::string, std::uint64_t> sums;
    std::vector<char> block(1 << 20);
    for (const auto& item : std::filesystem::recursive_directory_iterator(folder)) {
        if (!item.is_regular_file()) continue;
        std::uint64_t sum = 1469598103934665603ull;
        std::ifstream in(item.path(), std::ios::binary);
        while (in.read(block.data(), static_cast<std::streamsize>(block.size())) || in.gcount()) {
            for (std::streamsize i = 0; i < in.gcount(); ++i)
                sum = (sum ^ static_cast<unsigned char>(block[static_cast<std::size_t>(i)])) *
                      1099511628211ull;
        }
        sums[std::filesystem::relative(item.path(), folder).string()] = sum;
    }
    return sums;
}

class Catalogue {
public:
    Catalogue() {
        std::filesystem::create_directories(folder_.Sub("data"));
        database_ = new sql::TOSTRELDatabase(&sql::Session());
        database_->SetDatabaseName("Koralind");
        database_->SetDirectory(folder_.Path() + "/data");
        sql::Session().SetPrivateDir(folder_.Sub("private"));
        collection::CreateSystemTables(*database_);
        FillItemTables();
        collection::SetConfirmHandler([](const std::string&) { return true; });
        collection::SetMessageHandler([this](const std::string& text) { Messages += text; });
        setting_.ProgramFolder = folder_.Path();
        setting_.Host = &window_;
        setting_.Dialogs.SaveArchive = [this](const std::string&) { return Archive(); };
        setting_.Dialogs.OpenArchive = [this] { return std::optional<std::string>(Archive()); };
        BackedUp = FolderSums(folder_.Path() + "/data");
    }

    const TBackupSetting& Setting() const { return setting_; }
    std::string Archive() const { return folder_.Path() + "/DORezozu.DID"; }
    std::string DataFolder() const { return folder_.Path() + "/data"; }
    std::int64_t Bytes() const { return bytes_; }

    std::map<std::string, std::uint64_t> BackedUp;
    std::string Messages;

private:
    void FillItemTables() {
        const std::vector<std::string> pictures = Pictures();
        const std::int64_t wanted = MegabytesWanted() << 20;
        const int tables = 4;
        int row = 0;
        for (int number = 1; number <= tables; ++number) {
            const std::string name = "items" + std::to_string(number);
            sql::TOSTRELQuery create(nullptr);
            create.SetDatabaseName("Koralind");
            create.SetSQL(
                "CREATE TABLE " + name +
                " (ID INTEGER, Title CHARACTER(80), Picture BLOB(0,2), PRIMARY KEY (ID))");
            create.ExecSQL();
            sql::TOSTRELTable table(nullptr);
            table.SetDatabaseName("Koralind");
            table.SetTableName(name);
            table.Open();
            while (bytes_ < wanted * number / tables) {
                std::string picture = pictures[static_cast<std::size_t>(row) % pictures.size()];
                // Each row's picture differs from every other's.
                picture.replace(picture.size() / 2, 4, reinterpret_cast<const char*>(&row), 4);
                table.Append();
                table.FieldByName("ID").SetAsInteger(++row);
                table.FieldByName("Title").SetAsString("Item " + std::to_string(row));
                table.FieldByName("Picture").SetAsString(picture);
                table.Post();
                bytes_ += static_cast<std::int64_t>(picture.size());
            }
        }
    }

    TScratchFolder folder_;
    sql::TOSTRELDatabase* database_ = nullptr;
    IdleWindow window_;
    TBackupSetting setting_;
    std::int64_t bytes_ = 0;
};

Catalogue* catalogue = nullptr;

// A run that went through says so and nothing else: any other message is its failure.
void Backup(benchmark::State& state) {
    catalogue->Messages.clear();
    for (auto _ : state) app::backup::RunBackup(catalogue->Setting());
    if (catalogue->Messages !=
        app::backup::BackupDoneMessage(catalogue->Archive(), catalogue->BackedUp.size()))
        state.SkipWithError(catalogue->Messages.c_str());
    state.counters["MB"] = static_cast<double>(catalogue->Bytes() >> 20);
    state.counters["archive_MB"] =
        static_cast<double>(std::filesystem::file_size(catalogue->Archive()) >> 20);
}

void Restore(benchmark::State& state) {
    catalogue->Messages.clear();
    for (auto _ : state) app::backup::RunRestore(catalogue->Setting());
    if (catalogue->Messages !=
        app::backup::RestoreDoneMessage(catalogue->Archive(), catalogue->BackedUp.size()))
        state.SkipWithError(catalogue->Messages.c_str());
    else if (FolderSums(catalogue->DataFolder()) != catalogue->BackedUp)
        state.SkipWithError("the restored data folder differs from the one backed up");
}

BENCHMARK(Backup)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();
BENCHMARK(Restore)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();

}  // namespace
}  // namespace koralind::bench::backup

int main(int argc, char** argv) {
    QCoreApplication application(argc, argv);
    benchmark::Initialize(&argc, argv);
    {
        koralind::bench::backup::Catalogue catalogue;
        koralind::bench::backup::catalogue = &catalogue;
        benchmark::RunSpecifiedBenchmarks();
        koralind::bench::backup::catalogue = nullptr;
        koralind::sql::FreeSessions();
    }
    benchmark::Shutdown();
    return 0;
}
