// Script routines bound to the table component's maintenance events, through the event types the
// bindings register: the progress of an index build reaches the routine, and a routine that
// answers a data loss through its var parameters decides whether the restructure goes on.

#include <gtest/gtest.h>

#include <string>

#include "platform/db/field_type.h"
#include "platform/variant_convert.h"
#include "script/scripter/event_items.h"
#include "script/scripter/scripter.h"
#include "sql/restructure_defs.h"
#include "tests/sql/script_bindings/script_fixture.h"

namespace koralind::sql::script_bindings_test {
namespace {

using platform::Variant;

// Joins one table component and one scripter that stay alive for a whole test. Bind connects a
// table event to a script routine, the test then does the maintenance work in C++, and the routine
// leaves its trace in a script variable that Log reads back.
class EventScriptTest : public ScriptTest {
protected:
    EventScriptTest() {
        CreateOrders();
        table = MakeComponent("Orders");
        scripter.SetLanguage("VBScript");
        // Failures inside a routine are copied to the errors list, so a test can check that none
        // occurred; handled stays false so that they are not passed over.
        scripter.OnError = [this](platform::TObject*, const script::ExcepInfo& info, std::int32_t,
                                  std::int32_t, bool& handled) {
            errors.push_back({info.bstrSource, info.bstrDescription});
            handled = false;
        };
        // log and goOn are script globals and keep their values between calls. That is how SetGoOn
        // prepares the answer for a later event and how ReadLog sees what earlier events wrote.
        scripter.SetScriptText(
            "Dim log, goOn\n"
            "Sub SetGoOn(value)\n"
            "  goOn = value\n"
            "End Sub\n"
            "Sub Orders_Progress(Sender, CurrentRecord, PercentDone)\n"
            "  log = log & Sender.TableName & \" \" & PercentDone & \";\"\n"
            "End Sub\n"
            "Sub Orders_DataLost(Sender, Cause, ContextInfo, ContinueRestructure, StopAsking)\n"
            "  If Cause = dlFieldConversion Then log = log & \"conversion;\"\n"
            "  ContinueRestructure = goOn\n"
            "  StopAsking = goOn\n"
            "End Sub\n"
            "Function ReadLog()\n"
            "  ReadLog = log\n"
            "End Function\n");
    }

    void Bind(const std::string& event, const std::string& routine) {
        script::TEventItem& item = scripter.Events().Add();
        item.SetComponent(table.get());
        item.SetEvent(event);
        item.SetScriptMethod(routine);
    }

    std::string Log() {
        Variant result;
        scripter.CallNoParamsMethod("ReadLog", result);
        return platform::VarToStr(result);
    }

    std::unique_ptr<TOSTRELTable> table;
    // Declared after the table and therefore destroyed before it, so the bound event items go
    // while their component still exists.
    script::TQXScripter scripter{nullptr};
};

TEST_F(EventScriptTest, AnIndexBuildReportsItsProgressToTheBoundRoutine) {
    Bind("OnIndexProgress", "Orders_Progress");
    table->AddIndex("ByPerson", "PersonID", {});
    const std::string log = Log();
    // The log must end with the 100 percent entry; earlier entries may vary. With "Orders
    // 50;Orders 100;" the length is 21, the last match is at 10, and 21 - 11 is 10.
    EXPECT_EQ(log.rfind("Orders 100;"), log.size() - std::string("Orders 100;").size()) << log;
    EXPECT_TRUE(errors.empty()) << errors.front().Description;
}

// Item (text) becomes an integer without the index over it: its names do not convert.
void ConvertItemToInteger(TOSTRELTable& table) {
    TRestructureFieldDefs& fields = table.RestructureFieldDefs();
    // Both lists are loaded anew on each call. The second call depends on it, because the first
    // one removed index 1 from the list and changed the type of field 2.
    fields.Update();
    table.RestructureIndexDefs().Update();
    fields[2].SetDataType(platform::db::ftInteger);
    // Item had size 20 as text, and an integer field accepts only size 0.
    fields[2].SetSize(0);
    table.RestructureIndexDefs().Delete(1);
    table.RestructureTable({});
}

TEST_F(EventScriptTest, TheRoutinesAnswerToADataLossDecidesTheRestructure) {
    Bind("OnDataLost", "Orders_DataLost");
    // The order matters: the refused pass leaves Item as text, so the second pass still has
    // something to convert. Run the other way round, the column would already be an integer.
    for (bool goOn : {false, true}) {
        SCOPED_TRACE(goOn);
        Variant args[1] = {Variant(goOn)};
        Variant ignored;
        // Sets the answer before the restructure starts, since the event fires during it.
        scripter.CallRoutine("SetGoOn", args, ignored);
        ConvertItemToInteger(*table);
        table->Open();
        // The table is opened to read the type it really has, not the one in the edited
        // definitions.
        EXPECT_EQ(table->FieldByName("Item").DataType(),
                  goOn ? platform::db::ftInteger : platform::db::ftString);
        table->Close();
    }
    // One entry for each pass, although several names fail to convert: False ends the restructure
    // at the first loss, and True also sets StopAsking.
    EXPECT_EQ(Log(), "conversion;conversion;");
    EXPECT_TRUE(errors.empty()) << errors.front().Description;
}

}  // namespace
}  // namespace koralind::sql::script_bindings_test
