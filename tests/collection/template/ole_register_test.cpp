/*
 * Checks that TOleRegister answers false for each file name tried, through both RegisterServer and
 * Process, and that none of the files ran. The files are executable shell scripts that would
 * create a marker file, whose absence is checked at the end.
 */
#include "collection/template/ole_register.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <fstream>
#include <string>

#include "tests/engine/io/file_test_support.h"

namespace koralind::collection::toolbox {
namespace {

// Nothing here is loaded or started: a program that would leave a mark when run leaves none.
TEST(OleRegister, RefusesEveryFileWithoutLoadingOrRunningIt) {
    engine::test::ScratchFolder folder;
    const std::string base = folder.Path() + "/";
    const std::string mark = base + "ran";
    const std::string script = "#!/bin/sh\ntouch '" + mark + "'\n";
    // Some extensions appear in upper and lower case, so the refusal is shown not to depend on
    // spelling.
    for (const char* name : {"Control.OCX", "control.ocx", "library.dll", "types.tlb", "server.exe",
                             "Server.EXE", "notes.txt", "noextension"}) {
        std::ofstream(base + name) << script;
        ::chmod((base + name).c_str(), 0755);
    }
    TOleRegister registrar(nullptr);
    EXPECT_EQ(registrar.FileName, "");
    EXPECT_FALSE(registrar.RegisterServer());  // no file named
    // The list adds missing.ocx, which was not created above, to cover a name with no file behind
    // it.
    for (const char* name : {"missing.ocx", "Control.OCX", "control.ocx", "library.dll",
                             "types.tlb", "server.exe", "Server.EXE", "notes.txt", "noextension"}) {
        registrar.FileName = base + name;
        EXPECT_FALSE(registrar.RegisterServer()) << name;
        EXPECT_FALSE(registrar.Process(true)) << name;
    }
    // A stream on a file that does not exist fails to open, so good() is false when no script ran.
    EXPECT_FALSE(std::ifstream(mark).good());
}

TEST(OleRegister, PublishesItsFileName) {
    const platform::TClassInfo& info = TOleRegister::StaticClassInfo();
    EXPECT_EQ(info.Name(), "TOleRegister");
    EXPECT_NE(info.FindProperty("FileName"), nullptr);
}

}  // namespace
}  // namespace koralind::collection::toolbox
