/*
 * Fills a program folder with what a start needs: first the database, if its system tables are
 * missing, then the seed files. An existing data folder is completed where it is, while a new one
 * is built under a staging name and moved into place by a rename. Exceptions are passed on to the
 * caller.
 */
#include "app/program/folder_seeding.h"

#include <QFile>
#include <QSaveFile>
#include <filesystem>
#include <stdexcept>

#include "app/program/program_folder.h"
#include "collection/install/install_resources.h"
#include "collection/install/system_tables.h"
#include "collection/install/template_installation.h"
#include "platform/stream.h"
#include "sql/database.h"
#include "sql/session.h"
#include "sql/session_list.h"

// The seed files live in the app library, a static one: registered by name before first use.
static void EnsureSeedResources() {
    // The static's initializer runs once, however often this is called. The function stays outside
    // the namespace because Q_INIT_RESOURCE cannot be used inside one.
    static const bool registered = [] {
        Q_INIT_RESOURCE(seed_files);
        return true;
    }();
    (void)registered;
}

namespace koralind::app {
namespace fs = std::filesystem;
namespace {

constexpr const char* kSeedFiles[] = {"tips.txt", "icons/noicon.ico", "collection.html"};

void SeedDatabase(const std::string& dataFolder, const std::string& appPath) {
    sql::TOSTRELDatabase database(&sql::Session());
    database.SetDatabaseName("KoralindSeeding");
    database.SetDirectory(dataFolder);
    database.Open();
    collection::CreateSystemTables(database);
    for (const collection::TSampleTemplate& sample : collection::SampleTemplates()) {
        collection::InstallTemplate(database, std::string(), sample.Xml, appPath);
    }
    database.Close();
}

void WriteSeedFile(const std::string& appPath, const char* name) {
    const QString target = QString::fromStdString(appPath + name);
    // A file already there is kept, so a user's changes to it survive later starts.
    if (QFile::exists(target)) return;
    QFile source(QStringLiteral(":/koralind/seed/") + QString::fromLatin1(name));
    // QSaveFile writes to a temporary file and replaces the target in commit(), so a failed write
    // leaves no half-written seed file.
    QSaveFile file(target);
    if (!source.open(QIODevice::ReadOnly) || !file.open(QIODevice::WriteOnly) ||
        file.write(source.readAll()) < 0 || !file.commit()) {
        throw platform::EFCreateError("Cannot write " + target.toStdString());
    }
}

}  // namespace

void SeedProgramFolder(const std::string& appPath) {
    EnsureSeedResources();
    // Comes first because icons/noicon.ico is written into this folder below.
    fs::create_directories(appPath + "icons");
    if (!HasSystemTables(appPath)) {
        const std::string data = DataFolder(appPath);
        if (fs::is_directory(data)) {
            SeedDatabase(data, appPath);
        } else {
            const std::string staging = SeedingFolder(appPath);
            // Clears what an interrupted earlier start left, which would make create_directory and
            // the build start from old files.
            fs::remove_all(staging);
            fs::create_directory(staging);
            SeedDatabase(staging, appPath);
            // For a path ending in a slash, parent_path() just drops the slash: "/a/data/" gives
            // "/a/data". SeedDatabase has closed the database by now.
            fs::rename(fs::path(staging).parent_path(), fs::path(data).parent_path());
        }
    }
    for (const char* name : kSeedFiles) WriteSeedFile(appPath, name);
}

}  // namespace koralind::app
