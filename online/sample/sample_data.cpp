/*
 * Moves example records between a collection and a sample data file that has the same form as a
 * published submission. Importing reads the file into records and stores them one by one;
 * exporting walks the record table from where it stands, joins each record with its list rows and
 * writes the whole document at once. TSampleDataCommands puts the user's commands on top: it asks
 * the host for the open collection, works out the path and holds the Loading guard while tables
 * move.
 */
#include "online/sample/sample_data.h"

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QSaveFile>
#include <stdexcept>

#include "collection/common/prompts.h"
#include "collection/install/database_access.h"
#include "online/submission/submission_document.h"
#include "online/submission/submission_reader.h"
#include "platform/db/dataset.h"
#include "platform/stream.h"

namespace koralind::online {
namespace {

// Sets the host's Loading guard for a scope, cleared on every way out.
class TLoadingGuard {
public:
    // The host must outlive the guard, which keeps a reference to it. Guards do not nest: the
    // inner one's end sets Loading to false for the outer one too.
    explicit TLoadingGuard(ISampleDataHost& host) : host_(host) { host_.SetLoading(true); }
    ~TLoadingGuard() { host_.SetLoading(false); }
    TLoadingGuard(const TLoadingGuard&) = delete;
    TLoadingGuard& operator=(const TLoadingGuard&) = delete;

private:
    ISampleDataHost& host_;
};

}  // namespace

std::string SampleImportPath(const std::string& programFolder, const std::string& templateId) {
    // Program folder "/opt/app" and template id "12" give "/opt/app/sam/12.sam".
    return QDir(QString::fromStdString(programFolder))
        .filePath(QStringLiteral("sam/") + QString::fromStdString(templateId) +
                  QStringLiteral(".sam"))
        .toStdString();
}

std::string SampleExportPath(const std::string& templateId) {
    // This is not the folder SampleImportPath names, so LoadSampleData does not look for an
    // exported file here.
    return QDir::home()
        .filePath(QString::fromStdString(templateId) + QStringLiteral(".sam"))
        .toStdString();
}

std::size_t ImportSampleData(const TPublishTarget& target, const std::string& path) {
    QFile file(QString::fromStdString(path));
    if (!file.open(QIODevice::ReadOnly)) {
        throw platform::EFOpenError("The sample data file " + path +
                                 " cannot be read: " + file.errorString().toStdString());
    }
    // Held in a variable because the reader gets a view of these bytes, not a copy.
    const QByteArray text = file.readAll();
    std::size_t imported = 0;
    for (const TSubmissionRecord& record :
         ReadSubmission(std::string_view(text.constData(), static_cast<std::size_t>(text.size())),
                        "FldName")) {
        if (record.ItemId.empty()) break;
        // With false the rows are stored as permanent ones; DownloadRecord passes true for its
        // temporary rows.
        StoreSubmissionRecord(target, record, false);
        ++imported;
    }
    return imported;
}

void ExportSampleData(const TPublishTarget& target, platform::db::TDataSet& recordTable,
                      const std::string& path) {
    std::string document = SubmissionStart(target.TemplateId);
    // There is no First() here: the caller's position in the table decides where the export
    // begins.
    for (; !recordTable.Eof(); recordTable.Next()) {
        // A fresh query for each record fetches just the list rows of that ITEMID within the
        // collection.
        const auto listRows = collection::NewQuery(
            *target.Database,
            "select * from listdata where cid=" + std::to_string(target.CollectionId) +
                " and itemid=" + recordTable.FieldByName("ITEMID").AsString());
        listRows->Open();
        document += SubmissionRecord(recordTable, *listRows);
    }
    document += SubmissionEnd();
    // QSaveFile writes to a temporary file and replaces the target in commit(). A failed open or a
    // short write ends the condition before commit(), so an existing file stays as it was.
    QSaveFile file(QString::fromStdString(path));
    if (!file.open(QIODevice::WriteOnly) ||
        file.write(document.data(), static_cast<qint64>(document.size())) !=
            static_cast<qint64>(document.size()) ||
        !file.commit()) {
        throw platform::EFCreateError("The sample data file " + path +
                                 " cannot be written: " + file.errorString().toStdString());
    }
}

void TSampleDataCommands::LoadSampleData() {
    const std::optional<TPublishTarget> target = host_.RequireOpenCollection();
    // The host has already told the user that no collection is open, so nothing is shown here.
    if (!target) return;
    const std::string path = SampleImportPath(host_.ProgramFolder(), target->TemplateId);
    if (!QFile::exists(QString::fromStdString(path))) {
        collection::ShowMessage(kNoSampleDataMessage);
        return;
    }
    ImportSampleData(*target, path);
    // Set after the import, as the guard is needed for the refresh alone; it is released when the
    // method returns.
    TLoadingGuard loading(host_);
    host_.RefreshRecords();
}

void TSampleDataCommands::ExportSampleData() {
    const std::optional<TPublishTarget> target = host_.RequireOpenCollection();
    if (!target) return;
    TLoadingGuard loading(host_);
    // The namespace is needed: the bare name would find this member function, which takes no
    // arguments. The guard covers the call because it moves the main window's record table.
    online::ExportSampleData(*target, host_.RecordTable(), SampleExportPath(target->TemplateId));
}

}  // namespace koralind::online
