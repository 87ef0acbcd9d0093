// Installing templates: one row per template id, the icon beside the program when it has an icons
// folder, and template ids that would name files elsewhere refused before anything is written.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "collection/template/template_error.h"
#include "tests/collection/install/install_fixture.h"
#include "tests/collection/support/template_text.h"

namespace koralind::collection {
namespace {

using testing::Base64;
using ::testing::HasSubstr;

// The UID goes in double quotes, unlike the other attributes, so that an id such as o'brien's does
// not end the attribute early. Nothing is escaped, so a character reference in an id reaches the
// XML parser as written.
std::string StampsTemplate(const std::string& uid, const std::string& name = "Stamps",
                           const std::string& icon = "") {
    return "<Vesk Name='" + name + "' UID=\"" + uid + "\" BaseUID='base' AuthorName='Ann' " +
           "AuthorEmail='ann@example.org' WebLink='example.org' Icon='" + icon +
           "'><Collection Name='Stamps' MainTable='Stamps'/></Vesk>";
}

// Reads in binary mode so that icon bytes compare unchanged. A missing file gives an empty string,
// not an error.
std::string FileText(const std::string& path) {
    std::ifstream file(path, std::ios::binary);
    std::ostringstream text;
    text << file.rdbuf();
    return text.str();
}

class TemplateInstallationTest : public testing::InstallTest {};

TEST_F(TemplateInstallationTest, StoresTheHeaderAndTheMainTable) {
    Install(StampsTemplate("stamps-1"));
    EXPECT_EQ(Select("SELECT tid, friendlyname, tablename, author, authoremail, templateurl, "
                     "basetid FROM templates"),
              "stamps-1|Stamps|Stamps|Ann|ann@example.org|example.org|base\n");
    const std::string stored = Select("SELECT templatedata FROM templates");
    // The source text has these attributes in single quotes and the stored text has them in double
    // quotes, so the row holds the template written out again from its parsed form.
    EXPECT_THAT(stored, HasSubstr("<Collection Name=\"Stamps\" MainTable=\"Stamps\""));
}

TEST_F(TemplateInstallationTest, InstallingAgainReplacesTheRowOfTheSameId) {
    // The second id contains apostrophes, which would end a quoted SQL literal if they were not
    // handled. Four installs must leave two rows, each with the later name.
    for (const char* uid : {"stamps-1", "o'brien's"}) {
        Install(StampsTemplate(uid, "First"));
        Install(StampsTemplate(uid, "Second"));
    }
    EXPECT_EQ(Select("SELECT tid, friendlyname FROM templates ORDER BY tid"),
              "o'brien's|Second\nstamps-1|Second\n");
}

TEST_F(TemplateInstallationTest, SavesTheIconOnlyWhenTheProgramHasAnIconsFolder) {
    // The explicit length is needed because the data begins with a zero byte, where the string
    // would otherwise stop: 4 header bytes and 10 of text make 14.
    const std::string icon = std::string("\0\0\1\0icon bytes", 14);
    engine::test::ScratchFolder program;
    Install(StampsTemplate("stamps-1", "Stamps", Base64(icon, true)), program.Path());
    EXPECT_FALSE(std::filesystem::exists(program.Path() + "/icons"));

    std::filesystem::create_directory(program.Path() + "/icons");
    Install(StampsTemplate("stamps-1", "Stamps", Base64(icon, true)), program.Path());
    EXPECT_EQ(FileText(program.Path() + "/icons/stamps-1.ico"), icon);
    // An empty UID is accepted, and the icon file name is then just the extension.
    Install(StampsTemplate("", "No id", Base64("other")), program.Path());
    EXPECT_EQ(FileText(program.Path() + "/icons/.ico"), "other");
}

TEST_F(TemplateInstallationTest, AnIdThatNamesAnotherFolderIsRefusedBeforeAnythingIsWritten) {
    engine::test::ScratchFolder program;
    std::filesystem::create_directory(program.Path() + "/icons");
    Install(StampsTemplate("safe"));
    // Taken after a valid install, so the comparison also shows that an existing row survives the
    // refusals.
    const std::string before = DatabaseState();
    for (const std::string uid : {"../outside", "a/b", "a\\b", ".", "..", "a&#1;b"}) {
        try {
            Install(StampsTemplate(uid, "Bad", Base64("icon")), program.Path());
            // Reached only when no exception was thrown. It records the failure and lets the loop
            // go on to the remaining ids.
            ADD_FAILURE() << uid << " installed";
        } catch (const ETemplateError& error) {
            EXPECT_THAT(error.what(), HasSubstr("UID attribute")) << uid;
        }
    }
    EXPECT_EQ(DatabaseState(), before);
    EXPECT_TRUE(std::filesystem::is_empty(program.Path() + "/icons"));
    // An icon is saved as icons/UID.ico, so ../outside would have landed here, one level above the
    // icons folder.
    EXPECT_FALSE(std::filesystem::exists(program.Path() + "/outside.ico"));
}

TEST_F(TemplateInstallationTest, AFailedInsertLeavesTheOldRowInPlace) {
    // A templates table of an older layout, without basetid: the new row cannot go in after the
    // old one was deleted.
    Exec("DROP TABLE templates");
    Exec(
        "CREATE TABLE templates (RecID AUTOINC, TID CHARACTER(250), FriendlyName "
        "CHARACTER(250), TemplateData BLOB(0,1), TableName CHARACTER(80), Author CHARACTER(80), "
        "AuthorEmail CHARACTER(80), TemplateURL CHARACTER(80))");
    Exec("INSERT INTO templates (TID, FriendlyName) VALUES ('stamps-1', 'Old')");
    EXPECT_ANY_THROW(Install(StampsTemplate("stamps-1", "New")));
    // The old row is still there after the failed insert, so the deletion must not take effect on
    // its own.
    EXPECT_EQ(Select("SELECT tid, friendlyname FROM templates"), "stamps-1|Old\n");
}

TEST_F(TemplateInstallationTest, ATemplateFileInstallsAsItsText) {
    engine::test::ScratchFolder files;
    const std::string path = files.Path() + "/stamps.vsk";
    // The temporary stream is destroyed at the end of this statement, which flushes and closes the
    // file before the installation reads it.
    std::ofstream(path) << StampsTemplate("from-file");
    // When a path is given the file is installed and the XML argument is not used, as the
    // resulting id shows.
    InstallTemplate(*database_, path, "<ignored/>", {});
    EXPECT_EQ(Select("SELECT tid FROM templates"), "from-file\n");
}

}  // namespace
}  // namespace koralind::collection
