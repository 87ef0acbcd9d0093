/*
 * Downloads the files of the chosen entries into the temp folder and then installs them, in
 * separate passes over one list of planned files. PlanFiles checks names and addresses and clears
 * old copies, Fetch saves a file and marks it as arrived, ConfirmScripts asks once about scripts,
 * and the installer gets the files that arrived. A file that fails is reported and the rest go on.
 */
#include "online/library/library_download.h"

#include <algorithm>
#include <QFileInfo>
#include <QProgressDialog>
#include <QSaveFile>
#include <QUrl>
#include <unistd.h>

#include "collection/common/prompts.h"
#include "collection/toolbox/text_words.h"
#include "online/http/http_get.h"
#include "online/library/library_installer.h"
#include "online/protocol/online_error.h"

namespace koralind::online {
namespace {

// Entry is borrowed from the caller's list. Arrived turns true only in Fetch, after the file is
// saved, and the later passes skip files without it.
struct TPlannedFile {
    const trptrec* Entry = nullptr;
    QUrl Address;
    std::string Path;  // in temp
    bool Arrived = false;
};

bool IsSampleData(const std::string& name) {
    // suffix() is the part after the last dot: "Sales.SAM" counts as sample data, "sales.sam.zip"
    // does not.
    return QFileInfo(QString::fromStdString(name)).suffix().toLower() == QLatin1String("sam");
}

std::vector<TPlannedFile> PlanFiles(const std::vector<const trptrec*>& entries,
                                    const TDownloadOptions& options) {
    std::vector<TPlannedFile> planned;
    for (const trptrec* entry : entries) {
        for (const std::string& item : collection::toolbox::getlist(entry->Files, ",")) {
            const std::string address(collection::toolbox::Trim(item));
            if (address.empty()) continue;
            const std::string name = collection::toolbox::ExtractURLFileName(address);
            const QUrl url(QString::fromStdString(address));
            // The name is joined to the temp folder for deleting and writing, so it is checked
            // before either.
            if (!IsPlainFileName(name)) {
                collection::ShowMessage("The file of \"" + address + "\" in \"" + entry->Title +
                                        "\" has no plain file name; it was not downloaded.");
                continue;
            }
            const QString scheme = url.scheme().toLower();
            if (scheme != QLatin1String("http") && scheme != QLatin1String("https")) {
                collection::ShowMessage("Only http and https addresses are downloaded, not \"" +
                                        AddressWithoutQuery(url).toStdString() + "\" in \"" +
                                        entry->Title + "\".");
                continue;
            }
            // Deleted whether or not it is fetched: a file skipped now is not installed from
            // an earlier download.
            const std::string path = options.TempFolder + "/" + name;
            ::unlink(path.c_str());
            if (options.SkipSampleData && IsSampleData(name)) continue;
            planned.push_back({entry, url, path});
        }
    }
    return planned;
}

void Fetch(TPlannedFile& file, const TDownloadOptions& options) {
    const QByteArray bytes = HttpGet(file.Address, options.TimeOut);
    // QSaveFile writes to a temporary file and renames it on commit, so a failed save leaves no
    // partial file under Path.
    QSaveFile target(QString::fromStdString(file.Path));
    if (!target.open(QIODevice::WriteOnly) || target.write(bytes) != bytes.size() ||
        !target.commit()) {
        throw EOnlineError("The download cannot be saved as " + file.Path + ": " +
                           target.errorString().toStdString());
    }
    file.Arrived = true;
}

bool ConfirmScripts(const std::vector<TPlannedFile>& planned) {
    std::vector<const trptrec*> carrying;
    for (const TPlannedFile& file : planned) {
        // An entry is listed once, however many of its files carry scripts.
        if (file.Arrived && std::find(carrying.begin(), carrying.end(), file.Entry) == carrying.end() &&
            TLibraryInstaller::CarriesScript(file.Path))
            carrying.push_back(file.Entry);
    }
    if (carrying.empty()) return true;
    std::string listed;
    for (const trptrec* entry : carrying) listed += "  " + entry->Title + "\n";
    return collection::Confirm(kScriptQuestion + listed + kScriptQuestionEnd);
}

}  // namespace

bool IsPlainFileName(const std::string& name) {
    if (name.empty() || name == "." || name == "..") return false;
    for (const char c : name) {
        // Where char is signed, a UTF-8 byte such as 0xC3 would be -61 and count as below 0x20; as
        // unsigned it is 195 and is accepted.
        const auto byte = static_cast<unsigned char>(c);
        if (c == '/' || c == '\\' || byte < 0x20 || byte == 0x7F) return false;
    }
    return true;
}

void DownloadAndInstall(const std::vector<const trptrec*>& entries,
                        const TDownloadOptions& options, TLibraryInstaller& installer,
                        QWidget* parent) {
    std::vector<TPlannedFile> planned = PlanFiles(entries, options);
    {
        // The null QString leaves out the cancel button.
        QProgressDialog progress(QStringLiteral("Downloading ..."), QString(), 0,
                                 static_cast<int>(planned.size()), parent);
        progress.setWindowTitle(QStringLiteral("Downloading ..."));
        progress.setWindowModality(Qt::WindowModal);
        progress.setMinimumDuration(0);
        for (std::size_t i = 0; i < planned.size(); ++i) {
            progress.setLabelText(QStringLiteral("Downloading ") +
                                  QFileInfo(QString::fromStdString(planned[i].Path)).fileName());
            // i is the number of files dealt with so far: with three files the bar goes 0, 1, 2,
            // and 3 after the loop.
            progress.setValue(static_cast<int>(i));
            try {
                Fetch(planned[i], options);
            } catch (const std::exception& error) {
                collection::ShowMessage(error.what());
            }
        }
        progress.setValue(static_cast<int>(planned.size()));
    }
    // A refusal installs nothing at all, not even the files without scripts; the downloads stay in
    // temp.
    if (!ConfirmScripts(planned)) return;
    for (const TPlannedFile& file : planned) {
        if (!file.Arrived || !QFileInfo::exists(QString::fromStdString(file.Path))) continue;
        try {
            installer.InstallFile(file.Path);
        } catch (const std::exception& error) {
            collection::ShowMessage("\"" + file.Entry->Title + "\" was not installed: " +
                                    error.what());
        }
    }
}

}  // namespace koralind::online
