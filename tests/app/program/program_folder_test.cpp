/*
 * Checks the handling of the program folder from finding it to cleaning it at shutdown: its path
 * from the environment, its kind, the marker file, and the removal of leftovers. Apart from the
 * path test, the folder tests build real files and links in scratch folders, run one function, and
 * look at what is left on disk. A last test covers the message for a missing display, which
 * depends only on the three values passed in.
 */
#include "app/program/program_folder.h"

#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "app/program/display_check.h"
#include "app/program/leftover_files.h"
#include "tests/engine/io/file_test_support.h"

namespace koralind::app {
namespace {
namespace fs = std::filesystem;

// Leaves a file holding the single byte x, replacing what was there. The parent folder must exist:
// a stream that fails to open reports nothing here, and the file would just be absent.
void Touch(const std::string& path) { std::ofstream(path) << "x"; }

std::string Contents(const std::string& path) {
    std::ifstream file(path, std::ios::binary);
    std::stringstream text;
    text << file.rdbuf();
    return text.str();
}

TEST(ProgramFolderTest, FolderComesFromKoralindHomeElseTheDataHome) {
    ::setenv("KORALIND_HOME", "/srv/k", 1);
    // The variable has no closing slash but the result does, so file names can be appended
    // directly.
    EXPECT_EQ(ProgramFolderFromEnvironment(), "/srv/k/");
    ::setenv("KORALIND_HOME", "", 1);
    ::setenv("XDG_DATA_HOME", "/home/u/data", 1);
    // An empty KORALIND_HOME counts as unset: the path falls through to XDG_DATA_HOME with
    // koralind/ added.
    EXPECT_EQ(ProgramFolderFromEnvironment(), "/home/u/data/koralind/");
    ::unsetenv("KORALIND_HOME");
    ::unsetenv("XDG_DATA_HOME");
}

// Shutdown deletes table files in a program folder, so only an empty folder or one of ours may
// be used.
TEST(ProgramFolderTest, ForeignFoldersAreToldApartFromOursAndEmptyOnes) {
    engine::test::ScratchFolder root;
    const std::string base = root.Path() + "/";
    struct Case {
        const char* name;
        std::function<void(const std::string&)> make;
        TProgramFolderKind kind;
    };
    // Each maker gets a path that ends in a slash; "a file" cuts that slash off to create a plain
    // file at the same place. COLLECTIONS.dat shows that the table is recognised in another letter
    // case. An empty data.seeding or a lone nclose.$$$ is enough to make the folder ours, while a
    // data folder without tables is not.
    const Case cases[] = {
        {"missing", [](const std::string&) {}, TProgramFolderKind::Missing},
        {"empty", [](const std::string& f) { fs::create_directory(f); }, TProgramFolderKind::Empty},
        {"ours", [](const std::string& f) { fs::create_directories(f + "data"); Touch(f + "data/COLLECTIONS.dat"); },
         TProgramFolderKind::ProgramFolder},
        {"seeding", [](const std::string& f) { fs::create_directories(f + "data.seeding"); },
         TProgramFolderKind::ProgramFolder},
        {"marked", [](const std::string& f) { fs::create_directory(f); Touch(f + "nclose.$$$"); },
         TProgramFolderKind::ProgramFolder},
        {"documents", [](const std::string& f) { fs::create_directory(f); Touch(f + "thesis.dat"); },
         TProgramFolderKind::Foreign},
        {"data without tables", [](const std::string& f) { fs::create_directories(f + "data"); },
         TProgramFolderKind::Foreign},
        {"a file", [](const std::string& f) { Touch(f.substr(0, f.size() - 1)); }, TProgramFolderKind::Foreign},
    };
    for (const Case& c : cases) {
        const std::string folder = base + c.name + "/";
        c.make(folder);
        EXPECT_EQ(ClassifyProgramFolder(folder), c.kind) << c.name;
    }
}

TEST(ProgramFolderTest, MarkerHoldsItsLineAndReplacesAPlantedLinkWithoutFollowingIt) {
    engine::test::ScratchFolder root;
    const std::string app = root.Path() + "/";
    Touch(app + "victim");
    // The marker's name is already taken by a link to victim. Writing through the link would
    // replace victim's x with the marker line, so the link itself has to give way to a regular
    // file.
    fs::create_symlink(app + "victim", MarkerFileName(app));
    WriteMarkerFile(app);
    EXPECT_EQ(Contents(MarkerFileName(app)),
              "This file is deleted when Koralind is properly closed.\r\n");
    EXPECT_FALSE(fs::is_symlink(MarkerFileName(app)));
    EXPECT_EQ(Contents(app + "victim"), "x");
    DeleteMarkerFile(app);
    EXPECT_FALSE(fs::exists(MarkerFileName(app)));
}

TEST(ProgramFolderTest, ShutdownCleanUpTakesTempFilesAndLooseTableFilesOnly) {
    engine::test::ScratchFolder root;
    const std::string app = root.Path() + "/";
    engine::test::ScratchFolder outside;
    Touch(outside.Path() + "/kept.dat");
    fs::create_directories(app + "temp/sub");
    fs::create_directories(app + "data");
    // The names probe the limits of the clean-up. Y.BLB and z.Idx show that the extension is
    // matched in any letter case, and dat that a bare name is not an extension. temp/sub/inner
    // shows that folders below temp are not entered, and the data/ files that only tables directly
    // in the program folder are taken.
    for (const char* name : {"temp/a.jpg", "temp/sub/inner", "x.dat", "Y.BLB", "z.Idx", "notes.txt",
                             "data/items.dat", "data/items.idx", "dat"}) {
        Touch(app + name);
    }
    // Both links lead out of the program folder. The links must go but their target must stay:
    // following dir-link as if it were a folder would reach kept.dat outside.
    fs::create_symlink(outside.Path() + "/kept.dat", app + "link.dat");
    fs::create_symlink(outside.Path(), app + "temp/dir-link");

    DeleteLeftoverFiles(app);

    for (const char* gone : {"temp/a.jpg", "x.dat", "Y.BLB", "z.Idx", "link.dat", "temp/dir-link"}) {
        // symlink_status looks at the link itself, so a link left behind counts as present even
        // when its target is gone.
        EXPECT_FALSE(fs::exists(fs::symlink_status(app + gone))) << gone;
    }
    for (const char* kept : {"temp/sub/inner", "notes.txt", "data/items.dat", "data/items.idx", "dat"}) {
        EXPECT_TRUE(fs::exists(app + kept)) << kept;
    }
    EXPECT_TRUE(fs::exists(outside.Path() + "/kept.dat"));
}

TEST(DisplayCheckTest, WithoutADisplayTheProgramSaysWhatIsMissing) {
    // Each of the three values is enough alone: with one set and the others null, the message is
    // empty.
    EXPECT_EQ(MissingDisplayMessage(":0", nullptr, nullptr), "");
    EXPECT_EQ(MissingDisplayMessage(nullptr, "wayland-0", nullptr), "");
    EXPECT_EQ(MissingDisplayMessage(nullptr, nullptr, "offscreen"), "");
    // A variable set to nothing is treated like one not set, so both forms must give the message.
    for (const char* empty : {static_cast<const char*>(nullptr), ""}) {
        const std::string message = MissingDisplayMessage(empty, empty, empty);
        EXPECT_NE(message.find("no display"), std::string::npos);
        EXPECT_NE(message.find("xvfb-run -a"), std::string::npos);
    }
}

}  // namespace
}  // namespace koralind::app
