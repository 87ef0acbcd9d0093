/*
 * Puts a template into the templates table, replacing the row with the same id, and saves its icon
 * in the program folder. Everything is read from the document and the id is checked before the
 * first write. The icon file comes next, and the row is then replaced within one transaction.
 */
#include "collection/install/template_installation.h"

#include <QDir>
#include <QSaveFile>

#include "collection/common/sql_text.h"
#include "collection/install/collection_error.h"
#include "collection/install/database_access.h"
#include "collection/install/template_checks.h"
#include "collection/template/template_document.h"
#include "collection/template/template_objects.h"
#include "collection/template/template_reader.h"

namespace koralind::collection {
namespace {

// Replaces the icon file as a whole: a reader never sees half an icon.
void SaveIcon(const std::string& programFolder, const tcmVesk& header) {
    // An icon is optional: with no program folder, no icon data or no "icons" folder the
    // installation goes on without one.
    if (programFolder.empty() || header.DefaultIcon.empty()) return;
    const QDir icons(QDir(QString::fromStdString(programFolder)).filePath(QStringLiteral("icons")));
    if (!icons.exists()) return;
    // The id becomes part of the path, so CheckTemplateId must have passed it first: "books" gives
    // "books.ico".
    QSaveFile file(icons.filePath(QString::fromStdString(header.UID + ".ico")));
    // The size is given explicitly because icon data is binary and may hold zero bytes.
    const QByteArray bytes(header.DefaultIcon.data(),
                           static_cast<qsizetype>(header.DefaultIcon.size()));
    // The order counts: commit runs only after a full write. QSaveFile writes to a temporary file,
    // so after a failure an earlier icon is still in place.
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size() || !file.commit()) {
        throw ECollectionError("The template's icon cannot be saved as " +
                                 file.fileName().toStdString() + ": " +
                                 file.errorString().toStdString());
    }
}

}  // namespace

void InstallTemplate(sql::TOSTRELDatabase& database, const std::string& templateFileName,
                     std::string_view templateXml, const std::string& programFolder) {
    const TTemplateDocument document = TTemplateDocument::Load(templateFileName, templateXml);
    tcmVesk header(nullptr);
    ReadHeader(document.Header(), TTemplateReader::Install, header);
    CheckTemplateId(header.UID);
    // Read for its MainTable, the one value the row takes from the main collection.
    tcmCollection main(nullptr);
    ReadCollection(FindMainCollection(document, header.MainCollection), TTemplateReader::Install,
                   main);
    const std::string templateData = document.Serialized();

    // A file is no part of the transaction. Saved before it starts, an icon that fails leaves the
    // templates table untouched.
    SaveIcon(programFolder, header);

    TDatabaseTransaction transaction(database);
    // Installing again replaces the row, and a first installation deletes nothing. Delete and
    // insert share the transaction, so a failed insert brings the old row back. The id stands
    // inside the statement's text here and therefore has to be quoted.
    NewQuery(database, "delete from templates where tid=" + QuotedSqlString(header.UID))->ExecSQL();
    auto insert = NewQuery(database,
                           "insert into templates "
                           "(tid,friendlyname,templatedata,tablename,author,authoremail,"
                           "templateurl,basetid) "
                           "values(:tid,:veskname,:templatedata,:maintable,:author,:authoremail,"
                           ":url,:basetid)");
    // Parameters are found by name, so their order here is free, but some differ from their
    // columns: veskname fills friendlyname, maintable fills tablename and url fills templateurl.
    insert->ParamByName("tid").SetAsString(header.UID);
    insert->ParamByName("basetid").SetAsString(header.BaseUID);
    insert->ParamByName("veskname").SetAsString(header.VeskName);
    insert->ParamByName("templatedata").SetAsBlob(templateData);
    insert->ParamByName("maintable").SetAsString(main.MainTable);
    insert->ParamByName("author").SetAsString(header.AuthorName);
    insert->ParamByName("authoremail").SetAsString(header.AuthorEmail);
    insert->ParamByName("url").SetAsString(header.WebLink);
    insert->ExecSQL();
    transaction.Commit();
}

}  // namespace koralind::collection
