/*
 * Checks helpers that take apart and build file paths, table names and wildcard patterns. Both
 * kinds of slash separate folders, only the last name part can carry an extension, and names made
 * of dots or leading through "." or ".." folders are refused for tables. Most checks are plain
 * string comparisons; the canonical name is compared with what the file system reports for a real
 * folder.
 */
#include "engine/base/path_helpers.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

namespace koralind::engine {
namespace {

TEST(PathHelpers, ExtensionsBelongToTheLastNamePart) {
    EXPECT_EQ(RemoveFileExt("items.DAT"), "items");
    // The dot belongs to the folder v1.2, so there is no extension to remove.
    EXPECT_EQ(RemoveFileExt("/data/v1.2/items"), "/data/v1.2/items");
    EXPECT_EQ(RemoveFileExt("C:\\v1.2\\items"), "C:\\v1.2\\items");
    EXPECT_EQ(RemoveFileExt("a.b.c"), "a.b");

    EXPECT_EQ(ForceFileExt("  items ", ".DAT"), "items.DAT");
    // An extension that matches apart from case is kept as written, not replaced.
    EXPECT_EQ(ForceFileExt("items.dat", ".DAT"), "items.dat");
    EXPECT_EQ(ForceFileExt("items.txt", ".DAT"), "items.DAT");
    EXPECT_EQ(ForceFileExt("/v1.2/items", ".DAT"), "/v1.2/items.DAT");
}

TEST(PathHelpers, FoldersAndTableNames) {
    EXPECT_EQ(AddDirSeparator(" /data "), "/data/");
    EXPECT_EQ(AddDirSeparator("/data/"), "/data/");
    // Blank text stays empty; a separator added here would turn it into the root folder.
    EXPECT_EQ(AddDirSeparator("  "), "");

    EXPECT_TRUE(IsPathName(""));
    EXPECT_TRUE(IsPathName("/data/items"));
    EXPECT_TRUE(IsPathName("C:items"));
    EXPECT_TRUE(IsPathName("data\\items"));
    EXPECT_FALSE(IsPathName("items.DAT"));

    EXPECT_EQ(TableNameFromPath("/data/items.DAT"), "items");
    EXPECT_EQ(TableNameFromPath("C:\\data\\items.DAT"), "items");
    EXPECT_EQ(TableNameFromPath("items"), "items");
}

TEST(PathHelpers, TableNamesNameAFileOfTheirFolder) {
    struct Case {
        std::string name;
        bool fileName;
        bool nameOrPath;
    };
    // The name with a zero character is built with its length of 8, because a plain literal would
    // end at "items" and pass as valid.
    const Case cases[] = {
        {"items", true, true},
        {" items.DAT ", true, true},
        {"my.table", true, true},
        {"..items", false, false},  // its extension is "items": the file would be "..DAT"
        {"", false, false},
        {".", false, false},
        {"..", false, false},
        {"...", false, false},
        {".DAT", false, false},
        {"../items", false, false},
        {"..\\items", false, false},
        {"sub/../items", false, false},
        {"/data/./items", false, false},
        {"/data/", false, false},
        {std::string("items\0/x", 8), false, false},
        {"/data/items", false, true},
        {"data\\items", false, true},
        {"C:items", false, true},
        {"/data/a..items", false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(IsTableFileName(c.name), c.fileName);
        EXPECT_EQ(IsTableNameOrPath(c.name), c.nameOrPath);
    }
}

TEST(PathHelpers, WildcardMatchCases) {
    struct Case {
        const char* name;
        const char* pattern;
        bool matches;
    };
    // Case is ignored, for Ö and ö too, but ß is not expanded to SS, so only the name spelled with
    // ss matches that pattern.
    const Case cases[] = {
        {"TABLE1.DAT", "*.dat", true},
        {"TABLE1.DAT", "*.IDX", false},
        {"", "**", false},
        {"", "*", true},
        {"", "", true},
        {"a", "", false},
        {"a", "**", true},
        {"abc", "a*c", true},
        {"abc", "a*b", false},
        {"abcbc", "*bc", true},
        {"ab", "*b*", true},
        {"a", "a**", false},  // the name runs out before the pattern is a lone "*"
        {"ab", "a?", false},  // "?" is an ordinary character here
        {"Größe.DAT", "GRÖSSE.dat", false},
        {"Grösse.DAT", "GRÖSSE.dat", true},
    };
    for (const Case& c : cases)
        EXPECT_EQ(WildcardMatch(c.name, c.pattern), c.matches) << c.name << " / " << c.pattern;
}

TEST(PathHelpers, WildcardMatchStaysFastWithManyStars) {
    // The name has no b, so a matcher that retried every way of sharing the letters among the
    // stars would take far too long to fail.
    const std::string name(200, 'a');
    EXPECT_FALSE(WildcardMatch(name, "*a*a*a*a*a*a*a*a*a*a*b"));
}

TEST(PathHelpers, UniversalNameIsTheCanonicalPathOrEmpty) {
    const std::filesystem::path folder = std::filesystem::temp_directory_path();
    // The expected side is made canonical too, since the temporary folder may itself be reached
    // through a symbolic link.
    EXPECT_EQ(GetUNCName((folder / "." / "").string()),
              std::filesystem::canonical(folder).string());
    EXPECT_EQ(GetUNCName("/no/such/folder/anywhere"), "");
    EXPECT_EQ(GetUNCName(""), "");
}

TEST(PathHelpers, VersionNames) {
    const char* expected[] = {"1.00", "1.02", "1.04", "1.08", "2.00", ""};
    for (int version = 0; version <= 5; ++version)
        EXPECT_EQ(VersionName(version), expected[version]) << version;
    // Numbers below 0 or above 4 give an empty name.
    EXPECT_EQ(VersionName(-1), "");
    EXPECT_EQ(VersionName(255), "");
}

}  // namespace
}  // namespace koralind::engine
