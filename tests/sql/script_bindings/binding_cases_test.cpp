// The bindings' edge cases as scripts meet them: the global variables, the engine exception
// object, the record types, the text routines, list methods, handles, and the guards that keep a
// script from taking a component's cursor or database away under it.

#include <gtest/gtest.h>
#include <unicode/uloc.h>

#include <string>
#include <vector>

#include "engine/base/engine_error.h"
#include "platform/db/db_types.h"
#include "platform/db/field.h"
#include "platform/db/field_defs.h"
#include "platform/db/index_defs.h"
#include "platform/variant_convert.h"
#include "sql/database.h"
#include "sql/script_bindings/script_blob_stream.h"
#include "sql/script_bindings/script_objects.h"
#include "sql/script_bindings/script_table_stream.h"
#include "sql/session.h"
#include "sql/session_list.h"
#include "tests/sql/script_bindings/script_fixture.h"

namespace koralind::sql::script_bindings_test {
namespace {

using platform::Variant;

// Every test starts with a newly made Orders table. The two helpers wrap a script body in a
// function, run it and return its result as text, so a test can join several observations into one
// string and compare them at once. A script error that the script does not handle itself is looked
// for in the fixture's errors list.
class BindingCasesTest : public ScriptTest {
protected:
    BindingCasesTest() { CreateOrders(); }

    // The text a VBScript function body leaves in r.
    std::string VbResult(const std::string& body) {
        // VBScript returns a value by assigning to the function's own name, so the body only has
        // to leave its answer in r. Conversion to text turns a Boolean into "True" or "False".
        return platform::VarToStr(
            Run("VBScript", "Function Run()\n" + body + "\nRun = r\nEnd Function"));
    }
    // Unlike the VBScript helper, this adds no return statement; the body must contain its own.
    std::string JsResult(const std::string& body) {
        return platform::VarToStr(Run("JavaScript", "function Run() {\n" + body + "\n}"));
    }
};

TEST_F(BindingCasesTest, TheGlobalsExistWithoutAnythingCreated) {
    // The expected text is put together in C++ before either script runs, so the scripts are
    // compared with the live session list and not with fixed counts.
    const std::string expected = std::to_string(Session().DatabaseCount()) + " " +
                                 std::to_string(Sessions().Count()) + " " + Session().SessionName();
    EXPECT_EQ(VbResult("r = Session.DatabaseCount & \" \" & Sessions.Count & \" \" & "
                       "Sessions(0).SessionName"),
              expected);
    EXPECT_EQ(JsResult("return Session.DatabaseCount + ' ' + Sessions.Count + ' ' + "
                       "Sessions(0).SessionName;"),
              expected);
    EXPECT_TRUE(errors.empty());
}

TEST_F(BindingCasesTest, SessionAssignedNothingReadsNullAndAnotherSessionReadsAsAssigned) {
    // Reading the variable after it was set to Nothing gives Null and raises no error.
    EXPECT_EQ(VbResult("Set Session = Nothing\nr = IsNull(Session)"), "True");
    // The variable keeps its value for later scripts.
    EXPECT_EQ(VbResult("r = IsNull(Session)"), "True");
    TOSTRELSession& other = Sessions().OpenSession("Other");
    EXPECT_EQ(VbResult("Set Session = Sessions.List(\"Other\")\nr = Session.SessionName"), "Other");
    // Assigning the script variable does not touch the session list: the name still leads to the
    // same object.
    EXPECT_EQ(&other, Sessions().FindSession("Other"));
    EXPECT_TRUE(errors.empty());
}

TEST_F(BindingCasesTest, AnAssignedSessionThatIsFreedReadsNull) {
    // A raw pointer without an owner, because the test itself has to delete the session while the
    // script variable still refers to it. The name is set before the script runs, since
    // Sessions.List looks it up by name.
    auto* other = new TOSTRELSession(nullptr);
    other->SetSessionName("Passing");
    EXPECT_EQ(VbResult("Set Session = Sessions.List(\"Passing\")\nr = Session.SessionName"),
              "Passing");
    delete other;
    // The variable must notice the deletion and read Null; otherwise it would hand the script a
    // dangling pointer.
    EXPECT_EQ(VbResult("r = IsNull(Session)"), "True");
}

TEST_F(BindingCasesTest, TheEngineExceptionObjectGivesItsCodeAndTheEngineMessage) {
    // An exception built in C++ from the same code supplies the expected message, so the engine's
    // wording is not repeated here.
    const engine::EOSTRELEngineError native(10024);
    const std::string expected =
        "1 10024 " + native.Errors(0).Message + " " + std::to_string(native.ErrorCount());
    EXPECT_EQ(VbResult("Set e = CreateObject(EOSTRELEngineError, 10024)\n"
                       "r = e.ErrorCount & \" \" & e.Errors(0).ErrorCode & \" \" & "
                       "e.Errors(0).Message & \" \" & e.ErrorCount"),
              expected);
    // JavaScript reads indexed properties only when they are the default one.
    EXPECT_EQ(JsResult("var e = CreateObject(EOSTRELEngineError, 10024);\n"
                       "return e.ErrorCount;"),
              "1");
    // Entries count from 0 and there is one of them, so index 1 is the first that is out of range.
    EXPECT_EQ(VbResult("Set e = CreateObject(EOSTRELEngineError, 10024)\n"
                       "On Error Resume Next\nSet x = e.Errors(1)\nr = Err.Description"),
              "List index out of bounds (1)");
}

TEST_F(BindingCasesTest, InsideAnExceptBlockTheEngineExceptionsFirstEntryGivesTheEngineMessage) {
    const engine::EOSTRELEngineError native(10024);
    // The script raises the error with DbiError, catches it, and then builds its own exception
    // object from the same code; the first entry must carry the message the engine gives.
    EXPECT_EQ(platform::VarToStr(Run("DelphiScript",
                                     "function Run: Variant;\n"
                                     "var e;\n"
                                     "begin\n"
                                     "  try\n"
                                     "    DbiError(10024);\n"
                                     "  except\n"
                                     "    e := CreateObject(EOSTRELEngineError, 10024);\n"
                                     "    Result := e.Errors[0].Message;\n"
                                     "  end;\n"
                                     "end;\n")),
              native.Errors(0).Message);
    // An error caught by the script must not be reported. The streamed text is evaluated only when
    // the check fails, that is, when the list has an entry, so front() is not called on an empty
    // vector.
    EXPECT_TRUE(errors.empty()) << errors.front().Description;
}

// Notes: ID integer (primary), Notes memo; one row, 1 "a long note".
std::unique_ptr<TOSTRELTable> NotesTable(std::unique_ptr<TOSTRELTable> notes) {
    // Definitions have to be in place before CreateTable, which builds the table from them. The
    // function takes over the component and hands it back open, with the row posted.
    notes->FieldDefs().Add("ID", platform::db::ftInteger, 0, true);
    notes->FieldDefs().Add("Notes", platform::db::ftMemo);
    notes->IndexDefs().Add("", "ID", {platform::db::ixPrimary, platform::db::ixUnique});
    notes->CreateTable();
    notes->Open();
    notes->Append();
    notes->FieldByName("ID").SetAsInteger(1);
    notes->FieldByName("Notes").SetAsString("a long note");
    notes->Post();
    return notes;
}

TEST_F(BindingCasesTest, ABlobStreamAScriptMakesCutsTheFieldsValueAndEndsWithItsRecord) {
    auto notes = NotesTable(MakeComponent("Notes"));
    // Closed so that the script works through a component of its own; it is opened again below to
    // see what was stored.
    notes->Close();
    // The stream is still held when the row is posted: the post finishes it first.
    EXPECT_EQ(VbResult("Set t = TOSTRELTable.Create(Owner)\nt.DatabaseName = \"Test\"\n"
                       "t.TableName = \"Notes\"\nt.Open\nt.Edit\n"
                       "Set s = CreateObject(TOSTRELBlobStream, t.FieldByName(\"Notes\"), 2)\n"
                       "s.Truncate\nt.Post\ns.Truncate\n"
                       "r = \"[\" & t.FieldByName(\"Notes\").AsString & \"]\""),
              "[]");
    // Two refusals in one run: Nothing where a field is needed, and a table that is not open. The
    // table gets a name because the message starts with it, and Err.Clear keeps the first error
    // out of the second answer.
    EXPECT_EQ(VbResult("On Error Resume Next\nSet s = TOSTRELBlobStream.Create(Nothing, 0)\n"
                       "r = Err.Description\nErr.Clear\nSet t = TOSTRELTable.Create(Owner)\n"
                       "t.Name = \"Closed\"\nSet s = TOSTRELTableStream.Create(t, msRead)\n"
                       "r = r & \"|\" & Err.Description"),
              "Parameter type mismatch|Closed: Cannot perform this operation on a closed dataset");
    notes->Open();
    EXPECT_EQ(notes->FieldByName("Notes").AsString(), "");
    EXPECT_TRUE(errors.empty()) << errors.front().Description;
}

TEST_F(BindingCasesTest, AScriptsBlobStreamOutlivesItsTableSafely) {
    auto notes = NotesTable(MakeComponent("Notes"));
    // The table goes into edit mode first, as the stream is made for reading and writing.
    notes->Edit();
    auto stream = std::make_unique<script_bindings::TScriptBlobStream>(notes->FieldByName("Notes"),
                                                                       platform::db::bmReadWrite);
    char buffer[6] = {};
    // Six bytes of "a long note" are "a long". The read proves that the stream works before its
    // table goes away.
    EXPECT_EQ(stream->Read(buffer, 6), 6u);
    EXPECT_EQ(std::string(buffer, 6), "a long");
    // The table is destroyed while the stream still exists. From here on the stream must report
    // itself finished, read 0 bytes and ignore Truncate without touching the freed field.
    notes.reset();
    EXPECT_TRUE(stream->Finished());
    EXPECT_EQ(stream->Read(buffer, 6), 0u);
    stream->Truncate();
}

TEST_F(BindingCasesTest, AScriptsTableStreamAndMasterLinkOutliveTheirTableSafely) {
    auto table = MakeComponent("Orders");
    EXPECT_EQ(dataset_test::ErrorText(
                  [&] { script_bindings::TScriptTableStream closed(*table, msRead); }),
              "Cannot perform this operation on a closed dataset");
    table->Open();
    auto stream = std::make_unique<script_bindings::TScriptTableStream>(*table, msRead);
    auto link = std::make_unique<script_bindings::TScriptMasterDataLink>(*table);
    EXPECT_FALSE(stream->Finished());
    // Closing is enough to finish the stream; the table need not be destroyed for that.
    table->Close();
    EXPECT_TRUE(stream->Finished());
    EXPECT_EQ(stream->Size(), 0u);
    table.reset();
    EXPECT_FALSE(link->DetailAlive());
    // Both objects are destroyed after the table they were made from, so their destructors must
    // not reach back to it.
    link.reset();
    stream.reset();
}

TEST_F(BindingCasesTest, RecordTypesGiveFreshRecordsWithTheirFields) {
    // The first two values, "False 0", are those of a new record; "True 3" and "7 2" are what the
    // script wrote and read back, which shows that the variable keeps one record between
    // statements.
    EXPECT_EQ(VbResult("Set k = TKeyBuffer()\nr = k.Modified & \" \" & k.FieldCount\n"
                       "k.Modified = True\nk.FieldCount = 3\n"
                       "r = r & \" \" & k.Modified & \" \" & k.FieldCount\n"
                       "Set i = TRecInfo()\ni.RecordNumber = 7\ni.BookmarkFlag = 2\n"
                       "r = r & \" \" & i.RecordNumber & \" \" & i.BookmarkFlag"),
              "False 0 True 3 7 2");
}

TEST_F(BindingCasesTest, TextRoutinesWorkOnUtf8AndNeverSplitACharacter) {
    // The comparisons follow ICU's default locale.
    const std::string savedLocale = uloc_getDefault();
    UErrorCode status = U_ZERO_ERROR;
    uloc_setDefault("en_US", &status);
    ASSERT_TRUE(U_SUCCESS(status));
    // The accented letter in "h\xC3\xA9llo" takes two bytes, so a limit of 2 would split it and
    // gives "h", while 3 gives the letter whole. A limit of 0 clears the old "x". The prefix case
    // compares three characters and never sees X against Y. A hex escape in C++ runs on over
    // further hex digits, so a letter from a to f must not directly follow one in these literals.
    const struct {
        const char* name;
        const char* body;
        const char* expected;
    } cases[] = {
        {"buffer cut inside a character", "AnsiToNativeBuf \"h\xC3\xA9llo\", d, 2\nr = d", "h"},
        {"buffer longer than the text", "AnsiToNativeBuf \"abc\", d, 100\nr = d", "abc"},
        {"buffer of no length", "d = \"x\"\nNativeToAnsiBuf \"abc\", d, 0\nr = \"[\" & d & \"]\"",
         "[]"},
        {"native text cut", "r = AnsiToNative(\"h\xC3\xA9llo\", d, 3) & \"|\" & d",
         "h\xC3\xA9|h\xC3\xA9"},
        {"back to ansi", "NativeToAnsi \"m\xC3\xBCnze\", a\nr = a", "m\xC3\xBCnze"},
        {"text ignores case", "r = NativeCompareText(\"abc\", \"ABC\", 0)", "0"},
        {"str respects case", "r = (NativeCompareStr(\"abc\", \"abd\", 0) < 0)", "True"},
        {"prefix only", "r = NativeCompareTextBuf(\"abcX\", \"ABCY\", 3)", "0"},
    };
    for (const auto& c : cases) {
        // The case name is printed on failure, since the loop runs every case through the same
        // line.
        EXPECT_EQ(VbResult(c.body), c.expected) << c.name;
    }
    // The default locale belongs to the whole process, so it is put back for the tests that run
    // after this one.
    uloc_setDefault(savedLocale.c_str(), &status);
    EXPECT_TRUE(errors.empty());
}

TEST_F(BindingCasesTest, EngineErrorRoutinesRaiseTheEngineException) {
    const engine::EOSTRELEngineError native(10024);
    // Check(0) returns 0 and raises nothing. With 10024, Check and DbiError raise the same
    // exception: Err.Source is its class name and Err.Description is what the C++ exception gives
    // from what().
    EXPECT_EQ(VbResult("r = Check(0)\nOn Error Resume Next\nCheck 10024\n"
                       "r = r & \"|\" & Err.Source & \"|\" & Err.Description\nErr.Clear\n"
                       "DbiError 10024\nr = r & \"|\" & Err.Description"),
              std::string("0|EOSTRELEngineError|") + native.what() + "|" + native.what());
}

TEST_F(BindingCasesTest, ListMethodsAnswerTheNamesAndFillAListPassedByReference) {
    // The list is filled through the argument and also returned, so both halves around the bar
    // must match. Each name ends with a newline, the last one too.
    EXPECT_EQ(VbResult("Session.GetTableNames \"Test\", list\n"
                       "r = list & \"|\" & Session.GetTableNames(\"Test\")"),
              "Orders.DAT\n|Orders.DAT\n");
    std::vector<std::string> names;
    Sessions().GetSessionNames(names);
    std::string expected;
    // Builds the same form as the script's answer, with a newline after every name, so the check
    // holds however many sessions exist.
    for (const std::string& name : names) expected += name + "\n";
    EXPECT_EQ(VbResult("r = Sessions.GetSessionNames()"), expected);
    // Orders has two indexes, but the answer holds only ByItem.
    EXPECT_EQ(VbResult("Set t = TOSTRELTable.Create(Owner)\nt.DatabaseName = \"Test\"\n"
                       "t.TableName = \"Orders\"\nt.Open\nr = t.GetIndexNames()"),
              "ByItem\n");
}

TEST_F(BindingCasesTest, ComponentErrorsReachTheScript) {
    // Err.Source carries the name of the C++ exception class, so a script can tell a component
    // error from an engine error.
    EXPECT_EQ(VbResult("On Error Resume Next\nSet s = Sessions.List(\"Nowhere\")\n"
                       "r = Err.Source & \"|\" & Err.Description"),
              "EDatabaseError|Session name Nowhere is not valid.");
}

TEST_F(BindingCasesTest, CreateHandleReachesTheTablesOverrideAndLeavesNothingOpen) {
    // "False True" means that a handle was made, yet the table has no database afterwards: the
    // reference taken for the call was given back.
    EXPECT_EQ(VbResult("Set t = TOSTRELTable.Create(Owner)\nt.Name = \"Orders1\"\n"
                       "t.DatabaseName = \"Test\"\nt.TableName = \"Orders\"\n"
                       "r = IsNull(t.CreateHandle()) & \" \" & IsNull(t.Database)"),
              "False True");
    // A dataset with no cursor of its own: the base class makes none.
    EXPECT_EQ(VbResult("Set t = TOSTRELTable.Create(Owner)\nt.TableName = \"Missing\"\n"
                       "t.DatabaseName = \"Test\"\nOn Error Resume Next\nh = t.CreateHandle()\n"
                       "r = Err.Source & \" \" & IsNull(t.Database)"),
              "EOSTRELEngineError True");
    // Errors the script deals with under On Error Resume Next are not reported to the fixture.
    EXPECT_TRUE(errors.empty());
}

TEST_F(BindingCasesTest, AScriptCannotTakeTheCursorOrTheDatabaseFromAnOpenDataset) {
    // Three attempts are refused: destroying the cursor, clearing dbfOpened and setting flag 16.
    // Moving to the last row and reading "ink" then proves that cursor and database are still in
    // place.
    EXPECT_EQ(VbResult("Set t = TOSTRELTable.Create(Owner)\nt.Name = \"Orders1\"\n"
                       "t.DatabaseName = \"Test\"\nt.TableName = \"Orders\"\nt.Open\n"
                       "On Error Resume Next\nt.DestroyHandle\nr = Err.Description\nErr.Clear\n"
                       "t.SetDBFlag dbfOpened, False\nr = r & \"|\" & Err.Description\nErr.Clear\n"
                       "t.SetDBFlag 16, True\nr = r & \"|\" & Err.Description\nErr.Clear\n"
                       "t.Last\nr = r & \"|\" & t.FieldByName(\"Item\").AsString & \" \" & "
                       "IsNull(t.Handle) & \" \" & IsNull(t.Database)"),
              "Orders1: Cannot perform this operation on an open dataset|"
              "Orders1: Database flag 0 cannot be set by a script|"
              "Orders1: Database flag 16 cannot be set by a script|ink False False");
}

TEST_F(BindingCasesTest, ADatabaseHandleIsAcceptedOnlyFromALiveDatabaseOfTheSession) {
    // Opened first, so that the database has a handle the script can pass on.
    database_->Open();
    // Taking the handle connects the second database; assigning Null disconnects it again.
    EXPECT_EQ(VbResult("Set d = TOSTRELDatabase.Create(Owner)\nd.DatabaseName = \"Shared\"\n"
                       "Set test = Session.FindDatabase(\"Test\")\n"
                       "d.Handle = test.Handle\nr = d.Connected\n"
                       "d.Handle = Null\nr = r & \" \" & d.Connected"),
              "True False");
    // The handle is read while Test is open and used after it was closed, so it no longer belongs
    // to a live database and is refused. A session's handle is of another kind and fails earlier,
    // with a type mismatch.
    EXPECT_EQ(VbResult("Set d = TOSTRELDatabase.Create(Owner)\nd.DatabaseName = \"Shared2\"\n"
                       "Set test = Session.FindDatabase(\"Test\")\nh = test.Handle\ntest.Close\n"
                       "On Error Resume Next\nd.Handle = h\nr = Err.Description & \" \" & "
                       "d.Connected\nErr.Clear\nd.Handle = Session.Handle\n"
                       "r = r & \"|\" & Err.Description"),
              "Invalid database handle False|Parameter type mismatch");
}

TEST_F(BindingCasesTest, AScriptGivesBackOnlyTheDatabaseReferencesItTook) {
    // This table holds its own use of the database. If the script could close more often than it
    // opened, it would take the connection from here.
    auto table = OpenTable("Orders");
    // One open allows one close. The second is refused, and going through a table's CloseDatabase
    // does not get round the count. The final True shows that the database stayed connected.
    EXPECT_EQ(VbResult("Set d = Session.OpenDatabase(\"Test\")\nSession.CloseDatabase d\n"
                       "On Error Resume Next\nSession.CloseDatabase d\nr = Err.Description\n"
                       "Err.Clear\nSet t = TOSTRELTable.Create(Owner)\n"
                       "t.DatabaseName = \"Test\"\nt.CloseDatabase d\n"
                       "r = r & \"|\" & Err.Description & \"|\" & d.Connected"),
              "Database Test was not opened by a script|"
              "Database Test was not opened by a script|True");
    // The C++ table was not disturbed: it is still open on its first row.
    EXPECT_TRUE(table->Active());
    EXPECT_EQ(table->FieldByName("Item").AsString(), "lamp");
}

TEST_F(BindingCasesTest, RestructureDefinitionsAreEditedThroughTheTable) {
    // Update loads the stored definitions, so it comes before any count or index. The list has 3
    // fields with Item at 2; Add makes it 4, and Find sees the description set through the
    // returned object, so Add hands out the list's own definition. Options is read as a number,
    // the bit mask of the set.
    EXPECT_EQ(
        VbResult("Set t = TOSTRELTable.Create(Owner)\nt.DatabaseName = \"Test\"\n"
                 "t.TableName = \"Orders\"\nSet defs = t.RestructureFieldDefs\ndefs.Update\n"
                 "r = defs.Count & \" \" & defs(2).Name & \" \" & defs.Items(2).Size\n"
                 "Set def = defs.Add(\"Note\", 1, 40, False)\ndef.Description = \"free text\"\n"
                 "r = r & \" \" & defs.Count & \" \" & defs.Find(\"note\").Description\n"
                 "Set idx = t.RestructureIndexDefs\nidx.Update\n"
                 "r = r & \" \" & idx.Count & \" \" & idx(1).Name & \" \" & idx(1).Options"),
        "3 Item 20 4 free text 2 ByItem 8");
}

}  // namespace
}  // namespace koralind::sql::script_bindings_test
