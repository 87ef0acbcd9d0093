/*
 * Drives the download form from catalogue to installation and checks what ends up in the database,
 * in the program folder, in the messages and in the service's request log. Each row of a case
 * table supplies the catalogue entries, the user's choices and the expected outcome. The test
 * writes the downloadable files, starts the service, writes a catalogue that points at it, then
 * ticks every entry and downloads. What becomes of a file depends on its extension, and for
 * packages and templates also on the scripts they carry.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QListWidget>

#include "online/library/download_form.h"
#include "tests/collection/support/template_text.h"
#include "tests/online/library/library_fixture.h"

namespace koralind::online {
namespace {

using collection::testing::Base64;
using ::testing::HasSubstr;

// The uid is what the templates table must show as tid after the installation. The Script
// attribute is left out when there is no script, so that the same helper makes a template that
// installs without a question and one that raises it.
QByteArray Template(const std::string& uid, const std::string& script = "") {
    std::string attributes = "Name='Stamps' UID='" + uid + "' AuthorName='Ann' Icon=''";
    if (!script.empty()) attributes += " Script='" + Base64(script) + "'";
    return QByteArray::fromStdString("<Vesk " + attributes +
                                     "><Collection Name='Stamps' MainTable='Stamps'/></Vesk>");
}

// The attribute values are Base64 because the script holds markup that could not stand in an XML
// attribute as it is. The installed row must show them decoded, as in "Plate Report".
QByteArray ReportPackage() {
    return QByteArray::fromStdString(
        "<XML><Report Name='" + Base64("Plate Report") + "' Script='" + Base64("<html>[%title%]</html>") +
        "' Author='" + Base64("Ann") + "' ScriptLanguage='" + Base64("DelphiScript") + "'/></XML>");
}

// Without a tid the attribute is missing altogether, and the add-in must be installed as global
// with a NULL tid. With "stamps" it must belong to that template and not be global.
QByteArray AddInPackage(const std::string& tid) {
    std::string attributes = "Title='" + Base64("Tool") + "' Script='" + Base64("begin end.") + "'";
    if (!tid.empty()) attributes += " TID='" + Base64(tid) + "'";
    return QByteArray::fromStdString("<XML><AddIn " + attributes + "/></XML>");
}

// The cases fill this by position, so the order of the members matters. Expected rows are written
// with "|" between columns and a line break after each row; an empty string means that the table
// must have no rows.
struct TDownloadCase {
    const char* Name;
    TLibraryKind Kind;
    // The entries' Files attributes; "@" stands for the service's address of its files.
    std::vector<std::string> Entries;
    // Applied to the form's check box where it has one, otherwise without effect.
    bool SampleData = true;
    // The answer given to the question whether downloads with scripts may be installed.
    bool ConfirmScripts = true;
    // Names put into the temp folder before the download, each holding a valid report package, so
    // that installing a leftover would show up as a row in reports.
    std::vector<std::string> StaleTempFiles{};
    std::string Templates{};  // tid of every templates row
    std::string Reports{};    // cid|name|isview|defaultpreview|scriptlanguage
    std::string AddIns{};     // aname|tid|toolbaritem|globaladdin|enabled
    // The complete list of files expected under the program folder, in order. A file under temp/
    // is one that was downloaded but not installed; installed packages leave none there.
    std::vector<std::string> ProgramFiles{};
    std::vector<std::string> Messages{};  // each must occur in what was shown
    // Paths the service must not have been asked for, whatever else was downloaded.
    std::vector<std::string> NotFetched{};
};

// Some rows work as pairs: plate.kvr and plate.kvp have the same content, so the different isview
// comes from the extension, and setup.EXE shows that the case of an extension does not matter. In
// BadFileNamesSkipped four of five addresses are passed over and the last is still installed;
// "&#9;" is a tab once the XML is read. In ScriptsDeclinedInstallNothing the refusal also holds
// back the picture and the icon, though the icon belongs to another entry and neither carries a
// script.
const TDownloadCase kCases[] = {
    {"TemplateWithSampleData", TLibraryKind::Templates, {"@stamps.vsk,@stamps.sam"}, true, true, {},
     "tpl-stamps\n", "", "", {"sam/stamps.sam"}},
    {"SampleDataUnticked", TLibraryKind::Templates, {"@stamps.vsk,@stamps.sam"}, false, true, {},
     "tpl-stamps\n", "", "", {}, {}, {"/files/stamps.sam"}},
    {"ReportPackage", TLibraryKind::Reports, {"@plate.kvr"}, true, true, {}, "",
     "5|Plate Report|False|NULL|DelphiScript\n", "", {}, {"Entry 1"}},
    {"PreviewReportPackage", TLibraryKind::Reports, {"@plate.kvp"}, true, true, {}, "",
     "5|Plate Report|True|NULL|DelphiScript\n", "", {}, {"Entry 1"}},
    {"GlobalAddIn", TLibraryKind::AddIns, {"@tool.kva"}, true, true, {}, "", "",
     "Tool|NULL|True|True|NULL\n", {}, {"Entry 1"}},
    {"TemplateAddIn", TLibraryKind::AddIns, {"@stamps-tool.kva"}, true, true, {}, "", "",
     "Tool|stamps|True|False|NULL\n", {}, {"Entry 1"}},
    {"PicturesIconsAndUnknownFiles", TLibraryKind::AddIns, {"@pic.gif,@tool.ico,@readme.txt"}, true,
     true, {}, "", "", "", {"icons/tool.ico", "images/pic.gif", "temp/readme.txt"}},
    {"NativeCodeRefused", TLibraryKind::AddIns, {"@ctrl.ocx,@setup.EXE"}, true, true, {}, "", "", "",
     {"temp/ctrl.ocx", "temp/setup.EXE"},
     {"\"ctrl.ocx\" was not installed", "\"setup.EXE\" was not installed"}},
    {"StaleTempFileNotInstalled", TLibraryKind::Reports, {"@missing/plate.kvr"}, true, true,
     {"plate.kvr"}, "", "", "", {}, {"404"}},
    {"BadFileNamesSkipped", TLibraryKind::Reports,
     {"@..,@,@a&#9;b.kvr,file:///etc/plate.kvr,@plate.kvr"}, true, true, {}, "",
     "5|Plate Report|False|NULL|DelphiScript\n", "", {},
     {"has no plain file name", "Only http and https addresses are downloaded, not "
                                "\"file:///etc/plate.kvr\""},
     {"/files/..", "/files/a\tb.kvr"}},
    {"ScriptsDeclinedInstallNothing", TLibraryKind::Reports, {"@plate.kvr,@pic.gif", "@tool.ico"},
     true, false, {}, "", "", "", {"temp/pic.gif", "temp/plate.kvr", "temp/tool.ico"},
     {"These downloads carry scripts"}},
    {"ScriptedTemplateAsked", TLibraryKind::Templates, {"@scripted.vsk"}, true, false, {}, "", "",
     "", {"temp/scripted.vsk"}, {"Entry 1"}},
    {"PackageThatDoesNotParse", TLibraryKind::Reports, {"@broken.kvr"}, true, true, {}, "", "", "",
     {"temp/broken.kvr"}, {"The report package cannot be read"}},
};

// Makes GoogleTest print the name of a case in its messages instead of the bytes of the struct.
void PrintTo(const TDownloadCase& c, std::ostream* out) {
    *out << c.Name;
}

class LibraryDownloadTest : public testing::LibraryTest,
                            public ::testing::WithParamInterface<TDownloadCase> {
protected:
    void WriteFixtures() {
        WriteServiceFile("files/stamps.vsk", Template("tpl-stamps"));
        WriteServiceFile("files/scripted.vsk", Template("tpl-scripted", "begin end."));
        WriteServiceFile("files/stamps.sam", "<CSubmission/>");
        WriteServiceFile("files/plate.kvr", ReportPackage());
        WriteServiceFile("files/plate.kvp", ReportPackage());
        // Ends in the middle of an attribute, so that the download succeeds and the parsing fails.
        WriteServiceFile("files/broken.kvr", "<XML><Report Name=");
        WriteServiceFile("files/tool.kva", AddInPackage(""));
        WriteServiceFile("files/stamps-tool.kva", AddInPackage("stamps"));
        WriteServiceFile("files/pic.gif", "GIF89a");
        WriteServiceFile("files/tool.ico", "icon");
        WriteServiceFile("files/readme.txt", "read me");
        WriteServiceFile("files/ctrl.ocx", "MZ");
        WriteServiceFile("files/setup.EXE", "MZ");
        // Present on the service although no case may fetch it: a missing request then means that
        // the name was rejected, and a mistaken fetch would install a second report.
        WriteServiceFile("files/a\tb.kvr", ReportPackage());
    }
    // Called after StartService, because the entries contain the service's own addresses.
    void WriteCatalogue(const TDownloadCase& c) {
        const TLibraryKindTexts& texts = TextsOf(c.Kind);
        const QString path = QString::fromLatin1(texts.EntryPath);  // /XML/SearchResults/<list>/<entry>
        // Splitting without the empty part before the first slash leaves the list element at index
        // 2 and the entry element at index 3, whatever kind of library the case is about.
        const QStringList parts = path.split('/', Qt::SkipEmptyParts);
        std::string xml = "<XML><SearchResults><" + parts[2].toStdString() + ">";
        int number = 0;
        // Taken by value, since the "@" signs are replaced in place and the case table must stay
        // as it is. "@stamps.vsk,@stamps.sam" becomes two full addresses; the loop ends when no
        // "@" is left.
        for (std::string files : c.Entries) {
            for (std::size_t at; (at = files.find('@')) != std::string::npos;)
                files.replace(at, 1, Url("files/"));
            // Titles count from 1, which is where the "Entry 1" in the expected messages comes
            // from.
            xml += "<" + parts[3].toStdString() + " " + texts.TitleAttribute + "='Entry " +
                   std::to_string(++number) + "' Files='" + files + "'/>";
        }
        xml += "</" + parts[2].toStdString() + "></SearchResults></XML>";
        // The file name joins query type and tid, the form in which the fake service looks up its
        // answer to a catalogue query for "stamps".
        WriteServiceFile(QStringLiteral("client/client_link/%1-stamps.xml").arg(texts.QueryType),
                         QByteArray::fromStdString(xml));
    }
};

TEST_P(LibraryDownloadTest, InstallsWhatArrivedByItsType) {
    const TDownloadCase& c = GetParam();
    WriteFixtures();
    StartService();
    WriteCatalogue(c);
    for (const std::string& stale : c.StaleTempFiles) WriteProgramFile("temp/" + stale, ReportPackage());
    // Set before the download starts, because the question comes up while DownloadSelected runs.
    messages_.Answer = c.ConfirmScripts;

    TDownloadForm form(c.Kind, settings_, Host(), nullptr);
    form.LoadCatalogue();
    // Stops here if the catalogue was not read in full; otherwise the cases that expect nothing to
    // be installed could pass with an empty list.
    ASSERT_EQ(form.lstEntries->count(), static_cast<int>(c.Entries.size()));
    for (int row = 0; row < form.lstEntries->count(); ++row)
        form.lstEntries->item(row)->setCheckState(Qt::Checked);
    if (form.cbSampleData) form.cbSampleData->setChecked(c.SampleData);
    form.DownloadSelected();

    EXPECT_EQ(Select("select tid from templates"), c.Templates);
    EXPECT_EQ(Select("select cid, name, isview, defaultpreview, scriptlanguage from reports"),
              c.Reports);
    EXPECT_EQ(Select("select aname, tid, toolbaritem, globaladdin, enabled from addins"), c.AddIns);
    // Compares whole lists, so that a file left in temp or put into a wrong folder fails the case
    // as much as a missing one.
    EXPECT_EQ(ProgramFiles(), c.ProgramFiles);
    for (const std::string& message : c.Messages) EXPECT_THAT(AllMessages(), HasSubstr(message));
    // A case that lists no messages demands silence, so an unexpected question or error fails it.
    if (c.Messages.empty()) {
        EXPECT_EQ(AllMessages(), "");
    }
    const std::vector<QJsonObject> requests = HttpRequests();
    for (const std::string& path : c.NotFetched)
        EXPECT_EQ(RequestsFor(requests, QString::fromStdString(path)), 0) << path;
}

INSTANTIATE_TEST_SUITE_P(Downloads, LibraryDownloadTest, ::testing::ValuesIn(kCases),
                         [](const auto& info) { return std::string(info.param.Name); });

}  // namespace
}  // namespace koralind::online
