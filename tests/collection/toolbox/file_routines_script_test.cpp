// The file routines called from VBScript and JavaScript on files in a scratch folder: each row
// sets the folder up, runs one call in a language and checks the answer and what is left on disk.

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <functional>
#include <set>
#include <string>

#include "collection/toolbox/toolbox_bindings.h"
#include "platform/variant_convert.h"
#include "tests/collection/support/qt_application.h"
#include "tests/collection/support/script_languages.h"
#include "tests/engine/io/file_test_support.h"

namespace koralind::collection {
namespace {

namespace fs = std::filesystem;
using engine::test::ScratchFolder;
using engine::test::WriteWholeFile;

// A file that can't be opened reads as "<missing>", which no test here writes, so a lost file
// can't pass for an empty one.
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

// The names left in a folder, folders marked with a trailing "/".
std::set<std::string> Names(const std::string& folder) {
    // A directory is listed in no particular order; the set makes the comparison independent of
    // it.
    std::set<std::string> names;
    for (const fs::directory_entry& entry : fs::directory_iterator(folder)) {
        names.insert(entry.path().filename().string() + (entry.is_directory() ? "/" : ""));
    }
    return names;
}

// The parameter is the language name. It picks the syntax in Call and Do and goes to the script
// host as it is, so each test body runs once for each language.
class FileRoutinesScript : public ::testing::TestWithParam<const char*> {
protected:
    FileRoutinesScript() {
        testing::EnsureApplication();
        RegisterCollectionToolbox();
    }
    // The body of a destructor runs before the members go, so the toolbox is withdrawn while
    // scripts still exists.
    ~FileRoutinesScript() override { UnregisterCollectionToolbox(); }

    // The parameter is a char pointer; without the std::string the comparison would be between
    // addresses.
    bool IsVb() const { return std::string(GetParam()) == "VBScript"; }

    // The result of one call, written in the language's syntax: "Run = call" or "return call;".
    std::string Call(const std::string& call) {
        // Call("f(1)") becomes a function Run holding "Run = f(1)" in VBScript and "return f(1);"
        // in JavaScript.
        const std::string text = IsVb() ? "Function Run()\nRun = " + call + "\nEnd Function\n"
                                        : "function Run() {\nreturn " + call + ";\n}\n";
        // The conversion to text gives "True" and "False" for booleans from both languages, so the
        // tests need one expected value.
        const std::string result = platform::VarToStr(scripts.Run(GetParam(), text));
        for (const auto& error : scripts.errors) ADD_FAILURE() << error.Description;
        // The list is emptied so that an error is reported for the call that caused it and not
        // again for the next one.
        scripts.errors.clear();
        return result;
    }
    // A procedure call, the same in both languages.
    void Do(const std::string& call) {
        const std::string text = IsVb() ? "Function Run()\n" + call + "\nEnd Function\n"
                                        : "function Run() {\n" + call + ";\n}\n";
        // What Run answers is dropped; a procedure is judged by the errors and by what it leaves
        // on disk.
        scripts.Run(GetParam(), text);
        for (const auto& error : scripts.errors) ADD_FAILURE() << error.Description;
        scripts.errors.clear();
    }
    // Nothing is escaped here, so the text must already be a valid literal in the language that
    // will read it.
    std::string Quoted(const std::string& text) { return "\"" + text + "\""; }
    std::string Path(const std::string& name) { return Quoted(folder / name); }

    ScratchFolder folder;
    testing::ScriptLanguages scripts;
};

TEST_P(FileRoutinesScript, CopiesAndMoves) {
    const std::string payload(20000, 'k');  // more than two copy blocks
    WriteWholeFile(folder / "source.dat", payload);

    EXPECT_EQ(Call("Copyfile(" + Path("source.dat") + ", " + Path("copy.dat") + ", 0)"), "True");
    EXPECT_EQ(ReadAll(folder / "copy.dat"), payload);

    // The target is 10000 bytes longer than the source, so a copy that merely wrote over its start
    // would leave a tail of "x".
    WriteWholeFile(folder / "longer.dat", std::string(30000, 'x'));
    EXPECT_EQ(Call("FileCopy(" + Path("source.dat") + ", " + Path("longer.dat") + ")"), "True");
    EXPECT_EQ(ReadAll(folder / "longer.dat"), payload) << "the old target is truncated";

    // The last argument picks a copy (0) or a move (1). A source that is missing must not leave an
    // empty target behind.
    EXPECT_EQ(Call("Copyfile(" + Path("missing.dat") + ", " + Path("x.dat") + ", 0)"), "False");
    EXPECT_FALSE(fs::exists(folder / "x.dat"));
    EXPECT_EQ(Call("Copyfile(" + Path("source.dat") + ", \"\", 0)"), "False");
    EXPECT_EQ(Call("FileCopy(" + Path("missing.dat") + ", " + Path("x.dat") + ")"), "False");
    // The target's folder doesn't exist, so the move fails, and it must fail before the source is
    // removed.
    EXPECT_EQ(Call("Copyfile(" + Path("source.dat") + ", " + Path("no/such/folder.dat") + ", 1)"),
              "False");
    EXPECT_EQ(ReadAll(folder / "source.dat"), payload) << "a failed move keeps its source";

    EXPECT_EQ(Call("Copyfile(" + Path("source.dat") + ", " + Path("moved.dat") + ", 1)"), "True");
    EXPECT_EQ(ReadAll(folder / "moved.dat"), payload);
    EXPECT_FALSE(fs::exists(folder / "source.dat"));
}

// Copying a file onto itself, under its own name or another, must not truncate it first.
TEST_P(FileRoutinesScript, ACopyOntoItsOwnSourceIsRefusedAndTouchesNothing) {
    WriteWholeFile(folder / "only.dat", "precious");
    // A hard link is a second name for the same file. No comparison of paths can show that, so the
    // refusal has to rest on the identity of the file.
    fs::create_hard_link(folder / "only.dat", folder / "alias.dat");
    // Asked for as a move, this call would also lose the file if the source were removed
    // afterwards.
    EXPECT_EQ(Call("Copyfile(" + Path("only.dat") + ", " + Path("only.dat") + ", 1)"), "False");
    EXPECT_EQ(Call("FileCopy(" + Path("only.dat") + ", " + Path("alias.dat") + ")"), "False");
    EXPECT_EQ(Call("Copyfile(" + Path("only.dat") + ", " + Path("./only.dat") + ", 0)"), "False");
    EXPECT_EQ(ReadAll(folder / "only.dat"), "precious");
    EXPECT_TRUE(fs::exists(folder / "alias.dat"));
}

TEST_P(FileRoutinesScript, DeletesMatchingOrdinaryFilesOfTheFolderOnly) {
    // The rows fix these rules: letter case is ignored ("*.tmp" takes B.TMP), "*.*" also takes
    // names without a dot, an empty mask takes just those (noext and tmpx), and a mask with a "/"
    // or "\" in it takes nothing. Names that begin with a dot and folders stay, even if the mask
    // fits them.
    struct Case {
        const char* mask;
        std::set<std::string> left;
    } const cases[] = {
        {"*.tmp", {".hidden.tmp", "c.txt", "noext", "sub.tmp/", "tmpx", "Read.me"}},
        {"?.TXT", {".hidden.tmp", "a.tmp", "B.TMP", "noext", "sub.tmp/", "tmpx", "Read.me"}},
        {"", {".hidden.tmp", "a.tmp", "B.TMP", "c.txt", "sub.tmp/", "Read.me"}},
        {"*.*", {".hidden.tmp", "sub.tmp/"}},
        {"*", {".hidden.tmp", "sub.tmp/"}},
        {"read.*", {".hidden.tmp", "a.tmp", "B.TMP", "c.txt", "noext", "sub.tmp/", "tmpx"}},
        {"../*",
         {".hidden.tmp", "a.tmp", "B.TMP", "c.txt", "noext", "sub.tmp/", "tmpx", "Read.me"}},
        {"sub.tmp\\\\x",
         {".hidden.tmp", "a.tmp", "B.TMP", "c.txt", "noext", "sub.tmp/", "tmpx", "Read.me"}},
    };
    for (const Case& c : cases) {
        const ScratchFolder scratch;
        const std::string dir = scratch.Path() + "/work";
        fs::create_directory(dir);
        for (const char* name :
             {"a.tmp", "B.TMP", "c.txt", "noext", "tmpx", "Read.me", ".hidden.tmp"}) {
            WriteWholeFile(dir + "/" + name, "x");
        }
        fs::create_directory(dir + "/sub.tmp");
        // This file would be the victim of the mask that names sub.tmp and x.
        WriteWholeFile(dir + "/sub.tmp/x", "x");
        WriteWholeFile(scratch.Path() + "/outside.tmp", "x");
        // The masks are written as JavaScript literals; VBScript has no escapes in its texts.
        std::string mask = c.mask;
        if (IsVb()) {
            // Each pair of backslashes becomes one, and ++at then steps over the one just written,
            // so it can't be paired with a following one.
            for (std::size_t at = 0; (at = mask.find("\\\\", at)) != std::string::npos; ++at) {
                mask.replace(at, 2, "\\");
            }
        }
        // The folder is given without a closing "/": the routine supplies it.
        Do("deletefiles(" + Quoted(dir) + ", " + Quoted(mask) + ")");
        // Comparing whole sets catches a file deleted wrongly as well as one left wrongly.
        EXPECT_EQ(Names(dir), c.left) << "mask " << c.mask;
        EXPECT_TRUE(fs::exists(scratch.Path() + "/outside.tmp")) << "mask " << c.mask;
        EXPECT_TRUE(fs::exists(dir + "/sub.tmp/x")) << "mask " << c.mask;
    }
}

// The tests of the fixture run only through this line. "VBScript" must keep this spelling, as IsVb
// compares with it.
INSTANTIATE_TEST_SUITE_P(Languages, FileRoutinesScript,
                         ::testing::Values("VBScript", "JavaScript"));

}  // namespace
}  // namespace koralind::collection
