// The same short script in JavaScript, VBScript and DelphiScript makes a query component on the
// test database, sets its parameter, opens it and sums a column; the sum and the query's
// statement type are checked against the same work in C++.

#include <gtest/gtest.h>

#include <string>

#include "engine/base/engine_error.h"
#include "platform/db/field.h"
#include "platform/variant_convert.h"
#include "script/scripter/event_items.h"
#include "script/scripter/scripter.h"
#include "sql/query.h"
#include "tests/sql/script_bindings/script_fixture.h"

namespace koralind::sql::script_bindings_test {
namespace {

// The language name selects the script engine and also becomes part of the test's name, so it must
// be unique in the list and consist of characters allowed there.
struct TLanguageScript {
    const char* language;
    const char* text;
};

// Each script answers its sum, the statement type and the parameter count in one number:
// sum * 100 + type * 10 + count (a number in every language).
const TLanguageScript kScripts[] = {
    {"JavaScript",
     "function Run() {\n"
     "  var q = TOSTRELQuery.Create(Owner);\n"
     "  q.DatabaseName = 'Test';\n"
     "  q.SQL.Text = 'SELECT OrderNo FROM Orders WHERE PersonID = :person';\n"
     "  q.ParamByName('person').AsInteger = 4;\n"
     "  q.Open();\n"
     "  var sum = 0;\n"
     "  while (!q.EOF) {\n"
     "    sum += q.FieldByName('OrderNo').AsInteger;\n"
     "    q.Next();\n"
     "  }\n"
     "  return sum * 100 + q.SQLStatementType * 10 + q.ParamCount;\n"
     "}\n"},
    {"VBScript",
     "Function Run()\n"
     "  Set q = TOSTRELQuery.Create(Owner)\n"
     "  q.DatabaseName = \"Test\"\n"
     "  q.SQL.Text = \"SELECT OrderNo FROM Orders WHERE PersonID = :person\"\n"
     "  q.ParamByName(\"person\").AsInteger = 4\n"
     "  q.Open\n"
     "  sum = 0\n"
     "  Do While Not q.EOF\n"
     "    sum = sum + q.FieldByName(\"OrderNo\").AsInteger\n"
     "    q.Next\n"
     "  Loop\n"
     "  Run = sum * 100 + q.SQLStatementType * 10 + q.ParamCount\n"
     "End Function\n"},
    {"DelphiScript",
     "function Run: Variant;\n"
     "var q, sum;\n"
     "begin\n"
     "  q := TOSTRELQuery.Create(Owner);\n"
     "  q.DatabaseName := 'Test';\n"
     "  q.SQL.Text := 'SELECT OrderNo FROM Orders WHERE PersonID = :person';\n"
     "  q.ParamByName('person').AsInteger := 4;\n"
     "  q.Open;\n"
     "  sum := 0;\n"
     "  while not q.EOF do\n"
     "  begin\n"
     "    sum := sum + q.FieldByName('OrderNo').AsInteger;\n"
     "    q.Next;\n"
     "  end;\n"
     "  Result := sum * 100 + q.SQLStatementType * 10 + q.ParamCount;\n"
     "end;\n"},
};

// The parameter is one entry of the script list, so the test below runs once for each language,
// every time on a new Orders table.
class QueryScriptTest : public ScriptTest, public ::testing::WithParamInterface<TLanguageScript> {
protected:
    QueryScriptTest() { CreateOrders(); }
};

// Does in C++ what the scripts do, with the same weights of 100 and 10, so the two numbers can be
// compared directly. A change to the formula has to be made here and in all the scripts.
std::int32_t SumInCpp() {
    TOSTRELQuery query(nullptr);
    query.SetDatabaseName("Test");
    query.SetSQL("SELECT OrderNo FROM Orders WHERE PersonID = :person");
    query.ParamByName("person").SetAsInteger(4);
    query.Open();
    int sum = 0;
    // The end is tested before the first read, so an empty result would give a sum of 0.
    for (; !query.Eof(); query.Next()) sum += query.FieldByName("OrderNo").AsInteger();
    return sum * 100 + query.SQLStatementType() * 10 + static_cast<int>(query.ParamCount());
}

TEST_P(QueryScriptTest, AScriptSetsAParameterOpensTheQueryAndSumsAColumn) {
    const std::int32_t expected = SumInCpp();
    // Read as sum * 100 + type * 10 + count, 611 is a sum of 6, statement type 1 and one
    // parameter. The fixed number is checked first, because script and C++ could otherwise agree
    // on a wrong result, such as an empty one.
    ASSERT_EQ(expected, 611);
    EXPECT_EQ(platform::VarToInteger(Run(GetParam().language, GetParam().text)), expected);
    EXPECT_TRUE(errors.empty()) << errors.front().Description;
}

// These tests do not depend on the language, so they use a fixture without a parameter and write
// their scripts in VBScript.
class QueryBindingTest : public ScriptTest {
protected:
    QueryBindingTest() { CreateOrders(); }

    // The body leaves its answer in r, which the wrapper assigns to the function's name as its
    // return value.
    std::string VbResult(const std::string& body) {
        return platform::VarToStr(
            Run("VBScript", "Function Run()\n" + body + "\nRun = r\nEnd Function"));
    }
};

TEST_F(QueryBindingTest, ParametersAreReachedByNameByPositionAndAsValues) {
    // p is set by name through ParamValues and o by position, where 1 is the second parameter.
    // Both are then read back the other way, with "O" in capitals to show that case is ignored.
    // The row found, "ink", proves that both values reached the query.
    EXPECT_EQ(VbResult("Set q = TOSTRELQuery.Create(Owner)\nq.DatabaseName = \"Test\"\n"
                       "q.SQL.Text = \"SELECT Item FROM Orders WHERE PersonID = :p AND OrderNo "
                       "= :o\"\nq.Params.ParamValues(\"p\") = 4\nq.Params(1).AsInteger = 3\n"
                       "q.Open\nr = q.ParamCount & \" \" & q.Params.Count & \" \" & "
                       "q.ParamByName(\"O\").Value & \" \" & q.Params.ParamValues(\"p\") & "
                       "\" \" & q.FieldByName(\"Item\").AsString & \" \" & q.Params(0).Bound"),
              "2 2 3 4 ink True");
    EXPECT_TRUE(errors.empty()) << errors.front().Description;
}

TEST_F(QueryBindingTest, AScriptErrorHandlerReceivesTheEngineExceptionAndMayGoOn) {
    // The test has its own scripter because the handler is called by the query, from C++, and its
    // log has to last until it is read at the end.
    script::TQXScripter scripter(nullptr);
    scripter.SetLanguage("VBScript");
    scripter.SetScriptText(
        "Dim log\n"
        "Sub Query_ScriptError(Sender, E, AbortScript)\n"
        "  log = log & E.ErrorCount & \" \" & E.Errors(0).ErrorCode & \";\"\n"
        "  AbortScript = False\n"
        "End Sub\n"
        "Function ReadLog()\n"
        "  ReadLog = log\n"
        "End Function\n");
    TOSTRELQuery query(nullptr);
    query.SetDatabaseName("Test");
    // The first statement fails on a missing table and the second is valid, so the second runs
    // only if the handler lets the script go on.
    query.SetSQLScript(
        "SELECT * FROM Missing;\nUPDATE Orders SET Item = 'quill' WHERE PersonID = 1;");
    script::TEventItem& item = scripter.Events().Add();
    // Ties the event of this query to the routine by name; it must be done before the script is
    // executed.
    item.SetComponent(&query);
    item.SetEvent("OnScriptError");
    item.SetScriptMethod("Query_ScriptError");

    int code = 0;
    try {
        // A plain query on the same missing table finds out which code the engine gives, so no
        // code number has to be written into the test.
        TOSTRELQuery probe(nullptr);
        probe.SetDatabaseName("Test");
        probe.SetSQL("SELECT * FROM Missing");
        probe.Open();
    } catch (const engine::EOSTRELEngineError& error) {
        code = error.ErrorCode();
    }
    // Proves that the probe really threw. A code of 0 would make the comparison below meaningless.
    ASSERT_NE(code, 0);
    // The failure goes to the handler, which sets AbortScript to False, so the call returns
    // normally and goes on to the UPDATE.
    query.ExecSQLScript();
    platform::Variant log;
    scripter.CallNoParamsMethod("ReadLog", log);
    // A single entry shows that the handler ran once, for the failed statement only, with one
    // error in the exception.
    EXPECT_EQ(platform::VarToStr(log), "1 " + std::to_string(code) + ";");
    // The two rows come from the UPDATE; the failed statement adds nothing to the count.
    EXPECT_EQ(query.ScriptRowsAffected(), 2);
}

// Names each instance after its language, so a failure shows "VBScript" and not a bare index.
INSTANTIATE_TEST_SUITE_P(Languages, QueryScriptTest, ::testing::ValuesIn(kScripts),
                         [](const auto& info) { return std::string(info.param.language); });

}  // namespace
}  // namespace koralind::sql::script_bindings_test
