// The same short script in JavaScript and VBScript opens a table component on the test
// database, finds a key, edits and posts the row, reads the session's table names and meets an
// engine error; what it reports and leaves behind is checked against the same work in C++.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/base/engine_error.h"
#include "platform/db/field.h"
#include "platform/variant_convert.h"
#include "sql/session.h"
#include "sql/session_list.h"
#include "tests/sql/script_bindings/script_fixture.h"

namespace koralind::sql::script_bindings_test {
namespace {

using platform::Variant;

struct TTableLanguageScript {
    const char* language;
    const char* text;
};

// Each script answers "found|item before|table names|error class|error code|table open". The
// class comes from VBScript's Err.Source and from the first line of DelphiScript's
// ExceptionMessage, the code from the engine's message "OSTREL Engine Error # <code> <text>".
// JavaScript's Error has no source: its name stands in the class's place.
const TTableLanguageScript kTableScripts[] = {
    {"JavaScript",
     "function Run() {\n"
     "  var t = TOSTRELTable.Create(Owner);\n"
     "  t.DatabaseName = 'Test';\n"
     "  t.TableName = 'Orders';\n"
     "  t.Open();\n"
     "  var found = t.FindKey([4, 2]) ? 1 : 0;\n"
     "  var before = t.FieldByName('Item').AsString;\n"
     "  t.Edit();\n"
     "  t.FieldByName('Item').AsString = 'pencil';\n"
     "  t.Post();\n"
     "  var names = Session.GetTableNames('Test');\n"
     "  var missing = TOSTRELTable.Create(Owner);\n"
     "  missing.DatabaseName = 'Test';\n"
     "  missing.TableName = 'Missing';\n"
     "  var source = '', code = '';\n"
     "  try { missing.Open(); } catch (e) {\n"
     "    source = e.name;\n"
     "    code = e.description.split(' ')[4];\n"
     "  }\n"
     "  return found + '|' + before + '|' + names + '|' + source + '|' + code + '|' +\n"
     "         (missing.Active ? 1 : 0);\n"
     "}\n"},
    {"VBScript",
     "Function Run()\n"
     "  Set t = TOSTRELTable.Create(Owner)\n"
     "  t.DatabaseName = \"Test\"\n"
     "  t.TableName = \"Orders\"\n"
     "  t.Open\n"
     "  If t.FindKey(Array(4, 2)) Then found = 1 Else found = 0\n"
     "  before = t.FieldByName(\"Item\").AsString\n"
     "  t.Edit\n"
     "  t.FieldByName(\"Item\").AsString = \"pencil\"\n"
     "  t.Post\n"
     "  names = Session.GetTableNames(\"Test\")\n"
     "  Set missing = TOSTRELTable.Create(Owner)\n"
     "  missing.DatabaseName = \"Test\"\n"
     "  missing.TableName = \"Missing\"\n"
     "  On Error Resume Next\n"
     "  missing.Open\n"
     "  source = Err.Source\n"
     "  code = Split(Err.Description, \" \")(4)\n"
     "  On Error GoTo 0\n"
     "  If missing.Active Then opened = 1 Else opened = 0\n"
     "  Run = found & \"|\" & before & \"|\" & names & \"|\" & source & \"|\" & code & \"|\" & "
     "opened\n"
     "End Function\n"},
    {"DelphiScript",
     "function Run: Variant;\n"
     "var t, missing, found, before, names, error, rest, code, opened;\n"
     "begin\n"
     "  t := TOSTRELTable.Create(Owner);\n"
     "  t.DatabaseName := 'Test';\n"
     "  t.TableName := 'Orders';\n"
     "  t.Open;\n"
     "  if t.FindKey([4, 2]) then found := '1' else found := '0';\n"
     "  before := t.FieldByName('Item').AsString;\n"
     "  t.Edit;\n"
     "  t.FieldByName('Item').AsString := 'pencil';\n"
     "  t.Post;\n"
     "  names := Session.GetTableNames('Test');\n"
     "  missing := TOSTRELTable.Create(Owner);\n"
     "  missing.DatabaseName := 'Test';\n"
     "  missing.TableName := 'Missing';\n"
     "  try\n"
     "    missing.Open;\n"
     "  except\n"
     "    error := ExceptionMessage;\n"
     "  end;\n"
     "  rest := Copy(error, Pos('# ', error) + 2, Length(error));\n"
     "  code := Copy(rest, 1, Pos(' ', rest) - 1);\n"
     "  error := Copy(error, 1, Pos('OSTREL Engine', error) - 3);\n"
     "  if missing.Active then opened := '1' else opened := '0';\n"
     "  Result := found + '|' + before + '|' + names + '|' + error + '|' + code + '|' + opened;\n"
     "end;\n"},
};

class TableScriptTest : public ScriptTest,
                        public ::testing::WithParamInterface<TTableLanguageScript> {
protected:
    TableScriptTest() { CreateOrders(); }
};

// The same work in C++ (on a copy of the table's state before the scripts change it).
struct TNativeResults {
    bool found = false;
    std::string before;
    std::string names;
    int errorCode = 0;
    std::string errorText;
};

TNativeResults DoTheWorkInCpp() {
    TNativeResults results;
    auto table = OpenTable("Orders");
    const std::vector<Variant> key = {Variant(4), Variant(2)};
    results.found = table->FindKey(key);
    results.before = table->FieldByName("Item").AsString();
    std::vector<std::string> names;
    Session().GetTableNames("Test", names);
    for (const std::string& name : names) results.names += name + "\n";
    TOSTRELTable missing(nullptr);
    missing.SetDatabaseName("Test");
    missing.SetTableName("Missing");
    try {
        missing.Open();
    } catch (const engine::EOSTRELEngineError& error) {
        results.errorCode = error.ErrorCode();
        results.errorText = error.what();
    }
    return results;
}

std::vector<std::string> Split(const std::string& text, char separator) {
    std::vector<std::string> parts(1);
    for (char c : text) {
        if (c == separator) {
            parts.emplace_back();
        } else {
            parts.back() += c;
        }
    }
    return parts;
}

TEST_P(TableScriptTest, AScriptFindsEditsPostsListsAndMeetsAnEngineError) {
    const TNativeResults expected = DoTheWorkInCpp();
    ASSERT_TRUE(expected.found);
    ASSERT_EQ(expected.names, "Orders.DAT\n");
    ASSERT_NE(expected.errorCode, 0);
    const bool javaScript = std::string(GetParam().language) == "JavaScript";

    const Variant result = Run(GetParam().language, GetParam().text);

    const std::vector<std::string> parts = Split(platform::VarToStr(result), '|');
    ASSERT_EQ(parts.size(), 6u) << platform::VarToStr(result);
    EXPECT_EQ(parts[0], "1");
    EXPECT_EQ(parts[1], expected.before);
    EXPECT_EQ(parts[2], expected.names);
    EXPECT_EQ(parts[5], "0");
    EXPECT_TRUE(errors.empty()) << errors.front().Description;
    EXPECT_EQ(parts[3], javaScript ? "Error" : "EOSTRELEngineError");
    EXPECT_EQ(parts[4], std::to_string(expected.errorCode));

    // The row the script posted, read back through a table of C++.
    auto table = OpenTable("Orders");
    ASSERT_TRUE(table->FindKey(std::vector<Variant>{Variant(4), Variant(2)}));
    EXPECT_EQ(table->FieldByName("Item").AsString(), "pencil");
    EXPECT_EQ(table->RecordCount(), 6);
}

INSTANTIATE_TEST_SUITE_P(Languages, TableScriptTest, ::testing::ValuesIn(kTableScripts),
                         [](const auto& info) { return std::string(info.param.language); });

// A report walks the table with the dataset's own navigation, in VBScript as in JavaScript:
// Next and Prior (keywords of VBScript, members after the dot, also as whole statements) and
// MoveBy. Each answers "items walked|item two ahead of the first|the one before|moved".
const TTableLanguageScript kWalks[] = {
    {"JavaScript",
     "function Run() {\n"
     "  var t = TOSTRELTable.Create(Owner);\n"
     "  t.DatabaseName = 'Test';\n"
     "  t.TableName = 'Orders';\n"
     "  t.Open();\n"
     "  var items = '';\n"
     "  for (t.First(); !t.EOF; t.Next()) items += t.FieldByName('Item').AsString + ' ';\n"
     "  t.First();\n"
     "  t.MoveBy(2);\n"
     "  var ahead = t.FieldByName('Item').AsString;\n"
     "  t.Prior();\n"
     "  var before = t.FieldByName('Item').AsString;\n"
     "  return items + '|' + ahead + '|' + before + '|' + t.MoveBy(10);\n"
     "}\n"},
    {"VBScript",
     "Function Run()\n"
     "  Set t = TOSTRELTable.Create(Owner)\n"
     "  t.DatabaseName = \"Test\"\n"
     "  t.TableName = \"Orders\"\n"
     "  t.Open\n"
     "  t.First\n"
     "  Do While Not t.EOF\n"
     "    items = items & t.FieldByName(\"Item\").AsString & \" \"\n"
     "    t.Next\n"
     "  Loop\n"
     "  t.First\n"
     "  t.MoveBy 2\n"
     "  ahead = t.FieldByName(\"Item\").AsString\n"
     "  t.Prior\n"
     "  before = t.FieldByName(\"Item\").AsString\n"
     "  Run = items & \"|\" & ahead & \"|\" & before & \"|\" & t.MoveBy(10)\n"
     "End Function\n"},
};

class TableWalkScriptTest : public ScriptTest,
                            public ::testing::WithParamInterface<TTableLanguageScript> {
protected:
    TableWalkScriptTest() { CreateOrders(); }
};

TEST_P(TableWalkScriptTest, AReportWalksTheTableWithNextPriorAndMoveBy) {
    const Variant result = Run(GetParam().language, GetParam().text);
    EXPECT_TRUE(errors.empty()) << errors.front().Description;
    EXPECT_EQ(platform::VarToStr(result), "lamp desk chair pen Paper ink |chair|desk|4");
}

INSTANTIATE_TEST_SUITE_P(Languages, TableWalkScriptTest, ::testing::ValuesIn(kWalks),
                         [](const auto& info) { return std::string(info.param.language); });

}  // namespace
}  // namespace koralind::sql::script_bindings_test
