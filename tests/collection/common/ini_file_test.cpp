/*
 * Checks an ini file class that finds entries by section and name and writes a change straight to
 * disk. The tests write entries, then compare the whole file byte for byte, so lines that should
 * stay untouched are covered too. Reads and writes both work from the file's present content,
 * which lets another writer's change survive. Names that could not be read back are refused before
 * anything is written.
 */
#include "collection/common/ini_file.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <stdexcept>

#include "tests/engine/io/file_test_support.h"

namespace koralind::collection {
namespace {

using engine::test::ScratchFolder;
using engine::test::WriteWholeFile;

// Opened in binary mode so that line ends are compared exactly as written. A file that cannot be
// opened gives a marker text, which shows up in the failed comparison instead of passing for an
// empty file.
std::string ReadAll(const std::string& path) {
    std::string text;
    FILE* file = std::fopen(path.c_str(), "rb");
    if (file == nullptr) return "<missing>";
    char buffer[4096];
    for (std::size_t got; (got = std::fread(buffer, 1, sizeof buffer, file)) > 0;) {
        text.append(buffer, got);
    }
    std::fclose(file);
    return text;
}

TEST(IniFile, ReadsSectionsAndNamesWithoutRegardToCase) {
    ScratchFolder folder;
    // The text mixes CRLF line ends, blanks around names and values, a name that starts with a
    // minus sign and a line without an equals sign, which is skipped.
    WriteWholeFile(folder / "a.ini",
                   "; comment\r\n[Scheme1]\r\n 1 = clRed \r\n-1=clBlack\r\n\r\n[scheme2]\r\n"
                   "1=$00112233\r\nbroken line\r\n");
    const TIniFile ini(folder / "a.ini");
    EXPECT_EQ(ini.ReadString("SCHEME1", "1", "x"), "clRed");
    EXPECT_EQ(ini.ReadString("Scheme1", "-1", "x"), "clBlack");
    EXPECT_EQ(ini.ReadString("Scheme2", "1", "x"), "$00112233");
    EXPECT_EQ(ini.ReadString("Scheme2", "2", "fallback"), "fallback");
    EXPECT_EQ(ini.ReadString("Scheme3", "1", "fallback"), "fallback");
    EXPECT_FALSE(TIniFile(folder / "missing.ini").ReadValue("Scheme1", "1"));
}

TEST(IniFile, WritesChangeOneLineAndKeepTheRest) {
    ScratchFolder folder;
    // The folder sub does not exist yet; the first write has to create it.
    const std::string file = folder / "sub/b.ini";
    TIniFile ini(file);
    ini.WriteString("Scheme1", "1", "clRed");
    ini.WriteString("Scheme1", "2", "clBlue");
    ini.WriteString("Scheme2", "1", "clLime");
    // The section is found despite its case, so the existing line changes in place and no second
    // section or entry appears.
    ini.WriteString("scheme1", "1", "clAqua");
    EXPECT_EQ(ReadAll(file), "[Scheme1]\n1=clAqua\n2=clBlue\n\n[Scheme2]\n1=clLime\n");

    // Another writer's change is seen by the next read.
    WriteWholeFile(file, "; kept\n[Scheme2]\n1=clNavy\n");
    EXPECT_EQ(ini.ReadString("Scheme2", "1", ""), "clNavy");
    // The same object writes after the file was replaced from outside: the comment and clNavy must
    // survive, and the new entry goes to the end of its section.
    ini.WriteString("Scheme2", "5", "clGray");
    EXPECT_EQ(ReadAll(file), "; kept\n[Scheme2]\n1=clNavy\n5=clGray\n");

    // Each of these would read back as something else: an equals sign ends the name early, a line
    // break splits the entry and a bracket closes the section header.
    EXPECT_THROW(ini.WriteString("Scheme2", "a=b", "x"), std::invalid_argument);
    EXPECT_THROW(ini.WriteString("Scheme2", "a", "x\ny"), std::invalid_argument);
    EXPECT_THROW(ini.WriteString("Sch]", "a", "x"), std::invalid_argument);
    // A plain file stands where the folder would have to be, so the failure comes from the file
    // system and has another exception type than a bad name.
    WriteWholeFile(folder / "plain", "a file, not a folder");
    EXPECT_THROW(TIniFile(folder / "plain/x.ini").WriteString("a", "b", "c"), std::runtime_error);
}

// Blanks around a section or a name do not count when they are written either: the entry goes
// into the section the file already has and reads back; a name that would make its line a
// comment is refused.
TEST(IniFile, BlanksAroundWrittenNamesDoNotCount) {
    ScratchFolder folder;
    const std::string file = folder / "c.ini";
    WriteWholeFile(file, "[Online]\nHttpPort=80\n[Other]\nx=1\n");
    TIniFile ini(file);
    ini.WriteString("Online\t", " HttpPort ", "81");
    ini.WriteString(" Other", "y", "2");
    EXPECT_EQ(ReadAll(file), "[Online]\n HttpPort =81\n[Other]\nx=1\ny=2\n");
    EXPECT_EQ(ini.ReadString("Online", "HttpPort", ""), "81");
    EXPECT_EQ(ini.ReadString(" Online ", "HttpPort\t", ""), "81");
    EXPECT_EQ(ini.ReadSection("Other\t").size(), 2u);
    EXPECT_THROW(ini.WriteString("Online", "; HttpPort", "82"), std::invalid_argument);
    EXPECT_THROW(ini.WriteString("Online", " ;x", "82"), std::invalid_argument);
}

TEST(IniFile, ABareNameLiesInTheSettingsFolder) {
    ScratchFolder folder;
    const char* old = std::getenv("XDG_CONFIG_HOME");
    // Copied because setenv may invalidate the pointer getenv returned; afterwards old only tells
    // whether the variable was set.
    const std::string saved = old != nullptr ? old : "";
    ::setenv("XDG_CONFIG_HOME", folder.Path().c_str(), 1);
    // Only a name without a slash is moved to the settings folder; a relative path with a folder
    // stays as given.
    EXPECT_EQ(TIniFile("KESTRIN.INI").FileName(), folder / "koralind/KESTRIN.INI");
    EXPECT_EQ(TIniFile("/etc/x.ini").FileName(), "/etc/x.ini");
    EXPECT_EQ(TIniFile("rel/x.ini").FileName(), "rel/x.ini");
    if (old != nullptr) {
        ::setenv("XDG_CONFIG_HOME", saved.c_str(), 1);
    } else {
        ::unsetenv("XDG_CONFIG_HOME");
    }
}

}  // namespace
}  // namespace koralind::collection
