// The Pascal built-in routines of DelphiScript, run by scripts through the scripter: text,
// math, ordinals, memory blocks, and files and folders on temporary folders with their errors.

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "platform/variant_convert.h"
#include "script/delphi/builtins/script_file.h"
#include "script/delphi/delphi_runner.h"
#include "script/registry.h"
#include "script/scripter/scripter.h"
#include "tests/script/scripter/temp_folder.h"

namespace koralind::script::delphi {
namespace {

using platform::Variant;

// Conversions the scripts below use to show their values.
void RegisterTestRoutines() {
    // A static local is initialised once in the process, so the routines are registered a single
    // time although SetUp comes here before every test.
    static const bool registered = [] {
        RegisterProc(nullptr, "TestStr", TMethodKind::mtProc,
                     [](Variant value) { return platform::VarToStr(value); });
        RegisterProc(nullptr, "TestType", TMethodKind::mtProc, [](Variant value) {
            // The cast makes the type an ordinary integer for the script, so it prints as a
            // number: 0 for empty, 1 for Null, 5 for Double.
            return static_cast<std::int32_t>(platform::VarType(value));
        });
        return true;
    }();
    (void)registered;
}

// Every test gets its own folder, scripter and error list. A test passes Pascal statements to Run
// or Text, which wrap them in a function and call it; a run-time error does not come out of that
// call but lands in errors, so a test has to look there as well as at the value.
class DelphiBuiltinsTest : public ::testing::Test {
protected:
    void SetUp() override {
        RegisterDelphiScriptRunner();
        RegisterTestRoutines();
        scripter.SetLanguage("DelphiScript");
        // Leaving handled at false only records the text. The tests compare that text, so nothing
        // is added to it here.
        scripter.OnError = [this](platform::TObject*, const ExcepInfo& info, std::int32_t,
                                  std::int32_t, bool& handled) {
            errors.push_back(info.bstrDescription);
            handled = false;
        };
        // Relative names in the scripts, such as 'notes.txt', then resolve inside the temporary
        // folder, where ReadFile and folder.Write look too.
        SetScriptWorkingFolder(folder.Path(""));
    }

    // Runs "function Probe: Variant; begin <body> end;" and answers its value.
    Variant Run(const std::string& body, const std::string& declarations = "") {
        // The declarations stand before the function, so their variables belong to the script and
        // not to Probe. Each call sets a new text; what must last from one call to the next has to
        // be in a file or in the working folder.
        scripter.SetScriptText(declarations + "\nfunction Probe: Variant;\nbegin\n" + body +
                               "\nend;");
        Variant result;
        scripter.CallNoParamsMethod("Probe", result);
        return result;
    }

    // As text, the number 3 and the string '3' look alike. Where the type matters, the body asks
    // TestType for it.
    std::string Text(const std::string& body, const std::string& declarations = "") {
        return platform::VarToStr(Run(body, declarations));
    }

    std::string ReadFile(const std::string& name) {
        // Binary mode keeps the line ends as they are on disk, so the comparisons cover them too.
        std::ifstream in(folder.Path(name), std::ios::binary);
        std::stringstream text;
        text << in.rdbuf();
        return text.str();
    }

    // Declared before the scripter, the folder is destroyed after it.
    script::testing::TTempFolder folder;
    TQXScripter scripter{nullptr};
    std::vector<std::string> errors;
};

// In the error tests the second field holds the expected error message instead of the result.
struct ValueCase {
    const char* body;
    const char* expected;
};

TEST_F(DelphiBuiltinsTest, TextRoutinesCountCharactersOfUtf8) {
    // Positions and lengths count characters, not bytes: 'Crème brûlée' has 12 characters but 15
    // bytes in UTF-8, and 'brûlée' starts at character 7, which is byte 8. Out-of-range positions
    // differ by routine: Copy from 0 starts at the first character, Delete at 0 changes nothing,
    // and Insert past the end appends.
    const ValueCase cases[] = {
        {"Result := Copy('abcdef', 2, 3);", "bcd"},
        {"Result := Copy('abc', 0, 2);", "ab"},
        {"Result := Copy('abc', 3, 10);", "c"},
        {"Result := '[' + Copy('abc', 5, 1) + ']';", "[]"},
        {"Result := Length('Crème brûlée');", "12"},
        {"Result := Pos('brûlée', 'Crème brûlée');", "7"},
        {"Result := Pos('x', 'abc');", "0"},
        {"Result := Copy('Crème brûlée', Pos('brû', 'Crème brûlée'), 3);", "brû"},
        {"s := 'Crème'; Delete(s, 3, 1); Result := s;", "Crme"},
        {"s := 'abc'; Delete(s, 0, 1); Result := s;", "abc"},
        {"s := 'été'; Insert('-', s, 2); Result := s;", "é-té"},
        {"s := 'ab'; Insert('x', s, 9); Result := s;", "abx"},
        {"s := 'éèê'; SetLength(s, 2); Result := s;", "éè"},
        {"s := 'a'; SetLength(s, 3); Result := Length(s);", "3"},
    };
    for (const ValueCase& c : cases) {
        EXPECT_EQ(Text(c.body, "var s;"), c.expected) << c.body;
    }
    // The list is not cleared between the bodies, so an error in any of them shows up here.
    EXPECT_TRUE(errors.empty()) << errors.front();
}

TEST_F(DelphiBuiltinsTest, MathAndOrdinalRoutines) {
    // Round takes a half to the even neighbour (2.5 to 2, 3.5 to 4), while Trunc cuts towards
    // zero. Abs of an integer comes back as type 5, a Double. Ord('é') is the code point 233, not
    // the first UTF-8 byte. Include takes the element modulo 32: 33 sets bit 1, which makes 2.
    // Excluding 1 from 7 clears that same bit and leaves 5. Random values can only be checked by
    // their range.
    const ValueCase cases[] = {
        {"Result := Abs(-3);", "3"},
        {"Result := TestType(Abs(-3));", "5"},
        {"Result := Round(2.5);", "2"},
        {"Result := Round(3.5);", "4"},
        {"Result := Round(-2.5);", "-2"},
        {"Result := Trunc(-2.7);", "-2"},
        {"Result := Int(2.7);", "2"},
        {"Result := Frac(2.75);", "0.75"},
        {"Result := Sqr(1.5);", "2.25"},
        {"Result := Sqrt(16);", "4"},
        {"Result := Round(Exp(Ln(10)));", "10"},
        {"Result := Round(ArcTan(1) * 4 * 1000);", "3142"},
        {"Result := Ord(2.5);", "0"},
        {"Result := Ord(True);", "1"},
        {"Result := Ord('A');", "65"},
        {"Result := Ord('é');", "233"},
        {"Result := Ord('');", "0"},
        {"Result := Pred(5) + Succ(5);", "10"},
        {"s := 0; Include(s, 33); Result := s;", "2"},
        {"s := 7; Exclude(s, 1); Result := s;", "5"},
        {"Randomize; s := Random(10); Result := (s >= 0) and (s < 10);", "True"},
        {"s := Random; Result := (s >= 0) and (s < 1);", "True"},
    };
    for (const ValueCase& c : cases) {
        EXPECT_EQ(Text(c.body, "var s;"), c.expected) << c.body;
    }
    EXPECT_TRUE(errors.empty()) << errors.front();
}

// New gives no block, so p stays unassigned, while GetMem gives a handle that Assigned accepts.
// Filling exactly the eight bytes asked for is allowed.
TEST_F(DelphiBuiltinsTest, MemoryBlocksAreHandlesCheckedOnEveryUse) {
    EXPECT_EQ(Text("New(p); Result := Assigned(p);", "var p;"), "False");
    EXPECT_EQ(
        Text("GetMem(p, 8); FillChar(p, 8, 65); Result := Assigned(p); FreeMem(p);", "var p;"),
        "True");
    EXPECT_TRUE(errors.empty()) << errors.front();

    // Four ways to misuse a handle: one byte past the block's end, a number that never was a
    // handle, a second release of the same block, and a variable that was never given one. They
    // all have to end in the same error.
    const char* failing[] = {
        "GetMem(p, 4); FillChar(p, 5, 0);",
        "FillChar(12345, 1, 0);",
        "GetMem(p, 4); FreeMem(p); FreeMem(p);",
        "Release(p);",
    };
    for (const char* body : failing) {
        errors.clear();
        Run(body, "var p;");
        // Stopping here keeps errors[0] from being read out of an empty list.
        ASSERT_EQ(errors.size(), 1u) << body;
        EXPECT_EQ(errors[0], "Invalid pointer operation") << body;
    }
}

TEST_F(DelphiBuiltinsTest, TextFilesWriteReadAppendAndErase) {
    const std::string declarations = "var f, a, b, c, e;";
    EXPECT_EQ(Text("AssignFile(f, 'notes.txt'); Rewrite(f);\n"
                   "Writeln(f, 'first', ' line'); Write(f, 42); Writeln(f);\n"
                   "Writeln(f, ''); Writeln(f, 'last'); CloseFile(f); Result := 'ok';",
                   declarations),
              "ok");
    // Several arguments of one Writeln join into one line. Between 42 and last stands a single
    // line end, although both Writeln(f) and Writeln(f, '') are called there.
    EXPECT_EQ(ReadFile("notes.txt"), "first line\n42\nlast\n");

    // Readln takes one line for each variable: a gets 'first line', b 42 and c 'last'. The next
    // Readln meets the appended empty line and stores Null in b, hence type 1. Read then takes 'x'
    // but leaves its line end, so Eof is still False until the last Readln has passed it.
    EXPECT_EQ(Text("AssignFile(f, 'notes.txt'); Append(f); Writeln(f, ''); Writeln(f, 'x');\n"
                   "CloseFile(f); Reset(f); Readln(f, a, b, c); Readln(f, b); Read(f, c);\n"
                   "e := Eof(f); Readln(f);\n"
                   "Result := a + '|' + TestStr(TestType(b)) + '|' + c + '|' + TestStr(e) +\n"
                   "  TestStr(Eof(f)); CloseFile(f);",
                   declarations),
              "first line|1|x|FalseTrue");
    EXPECT_TRUE(errors.empty()) << errors.front();

    // Erase after Rename must follow the new name; neither file may be left.
    EXPECT_EQ(Text("AssignFile(f, 'notes.txt'); Rename(f, 'moved.txt'); Erase(f);\n"
                   "Result := 'gone';",
                   declarations),
              "gone");
    EXPECT_FALSE(std::filesystem::exists(folder.Path("notes.txt")));
    EXPECT_FALSE(std::filesystem::exists(folder.Path("moved.txt")));
    EXPECT_TRUE(errors.empty()) << errors.front();
}

// SeekEoln skips the two leading blanks and stops at x, so both first answers are False and Read
// gets 'x  ' with its trailing blanks only. After that only blanks and line ends remain: SeekEoln
// stops at the line's end, and SeekEof goes on across the lines to the end of the file.
TEST_F(DelphiBuiltinsTest, SeekEofAndSeekEolnSkipBlanks) {
    folder.Write("blank.txt", "  x  \n   \n  ");
    EXPECT_EQ(Text("AssignFile(f, 'blank.txt'); Reset(f);\n"
                   "r := TestStr(SeekEoln(f)) + TestStr(SeekEof(f));\n"
                   "Read(f, a); r := r + a + TestStr(SeekEoln(f)) + TestStr(SeekEof(f));"
                   "\nCloseFile(f); Result := r;",
                   "var f, a, r;"),
              "FalseFalsex  TrueTrue");
    EXPECT_TRUE(errors.empty()) << errors.front();
}

TEST_F(DelphiBuiltinsTest, UntypedFilesMoveRecordsThroughMemoryBlocks) {
    // With records of 4 bytes, the 8 bytes written are 2 records and the position is 2. Truncating
    // at record 1 leaves one record, so BlockRead asks for two and gets one. That is no error here
    // because n is there to receive the count. The four bytes left are 66, 'B'.
    EXPECT_EQ(Text("GetMem(p, 8); FillChar(p, 8, 66);\n"
                   "AssignFile(f, 'data.bin'); Rewrite(f, 4); BlockWrite(f, p, 2);\n"
                   "r := TestStr(FileSize(f)) + ' ' + TestStr(FilePos(f));\n"
                   "Seek(f, 1); Truncate(f); r := r + ' ' + TestStr(FileSize(f));\n"
                   "Seek(f, 0); BlockRead(f, p, 2, n); r := r + ' ' + TestStr(n);\n"
                   "r := r + ' ' + TestStr(Eof(f)); CloseFile(f); FreeMem(p); Result := r;",
                   "var f, p, n, r;"),
              "2 2 1 1 True");
    EXPECT_EQ(ReadFile("data.bin"), "BBBB");
    EXPECT_TRUE(errors.empty()) << errors.front();
}

TEST_F(DelphiBuiltinsTest, RoutinesThatDoNothingForTheirArguments) {
    folder.Write("in.txt", "line\n");
    const ValueCase cases[] = {
        // Reset with three arguments leaves the file closed: closing it then fails.
        {"AssignFile(f, 'in.txt'); Reset(f, 1, 2); CloseFile(f);", "I/O error 103: File not open"},
        {"AssignFile(f, 'in.txt'); Reset(f); Result := TestType(FileSize(f)); CloseFile(f);", ""},
        {"AssignFile(f, 'in.txt'); Reset(f, 1); a := 'kept'; Read(f, a); Result := a;\n"
         "CloseFile(f);",
         ""},
        {"a := 5; Writeln(a, a); Result := TestType(FileSize(a));", ""},
    };
    // Runs parallel to the cases. The first entry is not compared, because that case is expected
    // to end in an error.
    const char* expectedResults[] = {"", "0", "kept", "0"};
    for (std::size_t k = 0; k < std::size(cases); ++k) {
        errors.clear();
        const std::string text = Text(cases[k].body, "var f, a;");
        // A case with a message must raise exactly that error; one with an empty message must
        // raise none and give the result of the same index. Type 0 there means the routine
        // answered nothing, and 'kept' that Read left its variable alone.
        if (*cases[k].expected != '\0') {
            ASSERT_EQ(errors.size(), 1u) << cases[k].body;
            EXPECT_EQ(errors[0], cases[k].expected);
        } else {
            EXPECT_TRUE(errors.empty()) << errors.front();
            EXPECT_EQ(text, expectedResults[k]) << cases[k].body;
        }
    }
}

TEST_F(DelphiBuiltinsTest, FileErrorsCarryTheSystemsCodes) {
    // Codes 2, 17 and 20 are the system's own error numbers, while 100, 104 and 105 are those of
    // the Pascal run-time. BlockRead asks for two records of 4 bytes from a file of 4 and passes
    // no count variable, so the short read is an error.
    const ValueCase cases[] = {
        {"AssignFile(f, 'missing.txt'); Reset(f);", "I/O error 2: No such file or directory"},
        {"AssignFile(f, 'missing.txt'); Erase(f);", "I/O error 2: No such file or directory"},
        {"AssignFile(f, 'out.txt'); Rewrite(f); Readln(f, a);",
         "I/O error 104: File not open for input"},
        {"AssignFile(f, 'in.txt'); Reset(f); Writeln(f, 'x');",
         "I/O error 105: File not open for output"},
        {"MkDir('sub'); MkDir('sub');", "I/O error 17: File exists"},
        {"RmDir('nowhere');", "I/O error 2: No such file or directory"},
        {"ChDir('in.txt');", "I/O error 20: Not a directory"},
        {"GetMem(p, 8); AssignFile(f, 'in.txt'); Reset(f, 4); BlockRead(f, p, 2);",
         "I/O error 100: Read beyond end of file"},
    };
    for (const ValueCase& c : cases) {
        // Written afresh for each body, so that every case starts from the same four bytes
        // whatever the one before did.
        folder.Write("in.txt", "abcd");
        errors.clear();
        Run(c.body, "var f, a, p;");
        ASSERT_EQ(errors.size(), 1u) << c.body;
        EXPECT_EQ(errors[0], c.expected) << c.body;
    }
    // A script catches them like any other error (the message names the error's class first).
    errors.clear();
    // The handler stores the message in Result, so the text comes back as an ordinary value.
    EXPECT_EQ(Text("try AssignFile(f, 'missing.txt'); Reset(f); except Result := ExceptionMessage;"
                   " end;",
                   "var f;"),
              "EInOutError\r\nI/O error 2: No such file or directory");
}

// The folder that ChDir changes belongs to the script routines, not to the process, and it
// outlasts a single Run: the second script starts in reports and gets back up with '..'.
TEST_F(DelphiBuiltinsTest, ChDirMovesOnlyTheScriptsFolder) {
    const std::string before = std::filesystem::current_path().string();
    EXPECT_EQ(Text("MkDir('reports'); ChDir('reports'); AssignFile(f, 'r.txt'); Rewrite(f);\n"
                   "Writeln(f, 'in reports'); CloseFile(f); GetDir(0, s); Result := s;",
                   "var f, s;"),
              folder.Path("reports"));
    EXPECT_EQ(std::filesystem::current_path().string(), before);
    EXPECT_EQ(ReadFile("reports/r.txt"), "in reports\n");
    // For a path that ends in a separator, parent_path only drops that separator, so the expected
    // value is the temporary folder itself.
    EXPECT_EQ(Text("ChDir('..'); GetDir(0, s); Result := s;", "var s;"),
              std::filesystem::path(folder.Path("")).lexically_normal().parent_path().string());
    EXPECT_TRUE(errors.empty()) << errors.front();
}

TEST_F(DelphiBuiltinsTest, ReadlnAtTheEndOfStandardInputStoresNull) {
    // Standard input of a program started without one is at its end at once.
    std::FILE* saved = std::freopen("/dev/null", "r", stdin);
    ASSERT_NE(saved, nullptr);
    // The variable holds 'x' beforehand, so the result shows that it was overwritten. At the end
    // of input Readln stores Null, type 1, whereas Read leaves nothing to show between the
    // brackets.
    EXPECT_EQ(Text("a := 'x'; Readln(a); Result := TestType(a);", "var a;"), "1");
    EXPECT_EQ(Text("a := 'x'; Read(a); Result := '[' + a + ']';", "var a;"), "[]");
    EXPECT_TRUE(errors.empty()) << errors.front();
}

}  // namespace
}  // namespace koralind::script::delphi
