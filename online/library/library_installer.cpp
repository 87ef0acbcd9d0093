#include "online/library/library_installer.h"

#include <QFile>
#include <QFileInfo>
#include <unistd.h>
#include <utility>

#include "collection/common/prompts.h"
#include "collection/install/database_access.h"
#include "collection/install/template_installation.h"
#include "collection/template/template_document.h"
#include "collection/toolbox/file_routines.h"
#include "online/library/library_entry.h"
#include "online/protocol/online_error.h"

namespace koralind::online {
namespace {

std::string LowerExtension(const std::string& path) {
    const QString suffix = QFileInfo(QString::fromStdString(path)).suffix().toLower();
    return suffix.isEmpty() ? std::string() : "." + suffix.toStdString();
}

std::string ReadWholeFile(const std::string& path) {
    QFile file(QString::fromStdString(path));
    if (!file.open(QIODevice::ReadOnly)) {
        throw EOnlineError("The downloaded file " + path + " cannot be read: " +
                           file.errorString().toStdString());
    }
    const QByteArray bytes = file.readAll();
    return std::string(bytes.constData(), static_cast<std::size_t>(bytes.size()));
}

void DeleteDownloaded(const std::string& path) {
    ::unlink(path.c_str());
}

}  // namespace

TLibraryInstaller::TLibraryInstaller(sql::TOSTRELDatabase& database, std::int32_t collectionId,
                                     std::string programFolder)
    : database_(database), collectionId_(collectionId), programFolder_(std::move(programFolder)) {}

void TLibraryInstaller::InstallFile(const std::string& path) {
    const std::string extension = LowerExtension(path);
    if (extension == ".vsk" || extension == ".xml") {
        collection::InstallTemplate(database_, path, {}, programFolder_);
        DeleteDownloaded(path);
    } else if (extension == ".kvr" || extension == ".kvp") {
        InstallReport(path, extension == ".kvp");
    } else if (extension == ".kva") {
        InstallAddIn(path);
    } else if (extension == ".gif" || extension == ".jpg" || extension == ".bmp" ||
               extension == ".png") {
        CopyInto(path, "images");
    } else if (extension == ".ico") {
        CopyInto(path, "icons");
    } else if (extension == ".sam") {
        CopyInto(path, "sam");
    } else if (extension == ".dll" || extension == ".ocx" || extension == ".tlb" ||
               extension == ".exe") {
        collection::ShowMessage("\"" + QFileInfo(QString::fromStdString(path)).fileName().toStdString() +
                                kNativeCodeRefused);
    }
}

bool TLibraryInstaller::CarriesScript(const std::string& path) {
    const std::string extension = LowerExtension(path);
    if (extension == ".kvr" || extension == ".kvp" || extension == ".kva") return true;
    if (extension != ".vsk" && extension != ".xml") return false;
    try {
        return !collection::TTemplateDocument::LoadFile(path).Header().OptionalBase64("Script").empty();
    } catch (const std::exception&) {
        return false;
    }
}

void TLibraryInstaller::InstallReport(const std::string& path, bool isView) {
    const std::unique_ptr<trptrec> report = ParseReportPackage(ReadWholeFile(path));
    auto insert = collection::NewQuery(
        database_,
        "insert into reports (cid,name,report,author,email,weblink,note,scriptlanguage,isview) "
        "values(:cid,:name,:report,:author,:email,:weblink,:note,:scriptlanguage,:isview)");
    insert->ParamByName("cid").SetAsInteger(collectionId_);
    insert->ParamByName("name").SetAsString(report->Title);
    insert->ParamByName("report").SetAsMemo(report->Script);
    insert->ParamByName("author").SetAsString(report->Author);
    insert->ParamByName("email").SetAsString(report->Email);
    insert->ParamByName("weblink").SetAsString(report->Weblink);
    insert->ParamByName("note").SetAsString(report->Note);
    insert->ParamByName("scriptlanguage").SetAsString(report->ScriptLanguage);
    insert->ParamByName("isview").SetAsBoolean(isView);
    insert->ExecSQL();
    DeleteDownloaded(path);
}

void TLibraryInstaller::InstallAddIn(const std::string& path) {
    const std::unique_ptr<trptrec> addIn = ParseAddInPackage(ReadWholeFile(path));
    auto insert = collection::NewQuery(
        database_,
        "insert into addins (aname,adesc,icon,tid,toolbaritem,globaladdin,script,author,email,"
        "weblink,note,files,scriptlanguage) "
        "values(:aname,:adesc,:icon,:tid,:toolbaritem,:globaladdin,:script,:author,:email,"
        ":weblink,:note,:files,:scriptlanguage)");
    insert->ParamByName("aname").SetAsString(addIn->Title);
    insert->ParamByName("adesc").SetAsString(addIn->Description);
    insert->ParamByName("icon").SetAsString(addIn->Icon);
    insert->ParamByName("tid").SetAsString(addIn->TID);
    insert->ParamByName("toolbaritem").SetAsBoolean(addIn->ToolBarItem);
    insert->ParamByName("globaladdin").SetAsBoolean(addIn->GlobalAddIn);
    insert->ParamByName("script").SetAsMemo(addIn->Script);
    insert->ParamByName("author").SetAsString(addIn->Author);
    insert->ParamByName("email").SetAsString(addIn->Email);
    insert->ParamByName("weblink").SetAsString(addIn->Weblink);
    insert->ParamByName("note").SetAsString(addIn->Note);
    insert->ParamByName("files").SetAsString(addIn->Files);
    insert->ParamByName("scriptlanguage").SetAsString(addIn->ScriptLanguage);
    insert->ExecSQL();
    DeleteDownloaded(path);
}

void TLibraryInstaller::CopyInto(const std::string& path, const char* folder) {
    const std::string name = QFileInfo(QString::fromStdString(path)).fileName().toStdString();
    const std::string target = programFolder_ + "/" + folder + "/" + name;
    if (!collection::toolbox::Copyfile(path, target, false)) {
        throw EOnlineError("The downloaded file " + name + " cannot be copied to " + target + ".");
    }
    DeleteDownloaded(path);
}

}  // namespace koralind::online
