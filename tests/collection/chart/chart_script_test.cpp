// Scripts create a chart, fill it through the methods of the binding, reach its published
// properties and the chart's constants and record types.

#include <gtest/gtest.h>

#include "collection/chart/chart_bindings.h"
#include "collection/chart/vesk_basic_chart.h"
#include "collection/common/prompts.h"
#include "platform/variant_convert.h"
#include "script/registry.h"
#include "tests/collection/support/qt_application.h"
#include "tests/collection/support/script_languages.h"

namespace koralind::collection {
namespace {

// Each test gets a script host and a recording message handler. Scripts run through Result, and
// what the chart reports to the user lands in messages, so a test can check the values a script
// returns and the refusals it caused.
class ChartScript : public ::testing::Test {
protected:
    ChartScript() {
        testing::EnsureApplication();
        RegisterChartBindings();
        // The handler captures this, so it must not outlive the fixture; the one it replaces is
        // kept for the destructor to put back.
        oldMessage =
            SetMessageHandler([this](const std::string& text) { messages.push_back(text); });
    }
    // The order matters: the capturing handler goes first, then the charts the scripts created are
    // destroyed while their binding is still registered, and only then is the registration from
    // the constructor given back.
    ~ChartScript() override {
        SetMessageHandler(oldMessage);
        scripts.owner.DestroyComponents();
        UnregisterChartBindings();
    }

    // Runs the script and returns its result as text. Each script error becomes a test failure
    // naming the language, but the call still returns, so the comparison in the test is reported
    // as well. The errors are cleared so that a second call does not report them again.
    std::string Result(const char* language, const std::string& text) {
        const std::string result = platform::VarToStr(scripts.Run(language, text));
        for (const auto& error : scripts.errors)
            ADD_FAILURE() << language << ": " << error.Description;
        scripts.errors.clear();
        return result;
    }

    testing::ScriptLanguages scripts;
    TMessageHandler oldMessage;
    std::vector<std::string> messages;
};

// The expected text follows the order of the concatenation: value 47 is 50 - 3 from series 2 at x
// = 3, and Q4 is the legend set in the last round of the loop. The gap count reads 20 because the
// call with 30 is refused and leaves it unchanged.
TEST_F(ChartScript, AScriptFillsAndFormatsAChart) {
    EXPECT_EQ(
        Result(
            "VBScript",
            "Function Run()\n"
            "  Set c = VeskBasicChart.Create(Owner)\n"
            "  c.Width = 500\n"
            "  c.Height = 300\n"
            "  c.ResetGraphModule\n"
            "  For x = 1 To 4\n"
            "    c.SetValue 1, x, x * 10\n"
            "    c.SetValue 2, x, 50 - x\n"
            "    c.SetXLegend x, \"Q\" & x\n"
            "  Next\n"
            "  c.SetSeriesLegend 1, \"Stamps\"\n"
            "  c.DefaultGraphType = GRAPH_LINE_WITH_MARK\n"
            "  c.AutoFormatGraph\n"
            "  c.UpdateGraphToScreen\n"
            "  c.SetHeader \"Sales\"\n"
            "  c.SetYGapCount 30\n"
            "  Run = c.GetGraphType & \"|\" & c.GetValue(2, 3) & \"|\" & c.GetXLegend(4) & _\n"
            "    \"|\" & c.GetSeriesLegend(1) & \"|\" & c.GetHeader & \"|\" & c.LegendWidth & _\n"
            "    \"|\" & c.Width & \"|\" & c.GetYGapCount\n"
            "End Function\n"),
        "7|47|Q4|Stamps|Sales|150|500|20");
    // Comparing the whole list also proves that no other call in the script raised a message.
    EXPECT_EQ(messages, std::vector<std::string>{"YGapCount must be between 0 and 30"});
    // The script passed Owner to Create, so the chart is held by the host's owner and outlives the
    // run. The assertion stops the test before Components(0) is read from an empty owner.
    ASSERT_EQ(scripts.owner.ComponentCount(), 1u);
    auto* chart = dynamic_cast<VeskBasicChart*>(scripts.owner.Components(0));
    ASSERT_NE(chart, nullptr);
    EXPECT_EQ(chart->Picture().size(), QSize(500, 300));
    EXPECT_EQ(chart->Data().Graph.nXValueCount, 4);
}

// The value -4 makes ShowAsPie refuse with a message, so the graph type stays 3 instead of
// becoming 6, the value of GRAPH_PIE. The gap is only compared with 0, since its exact size is not
// the point here.
TEST_F(ChartScript, JavaScriptReachesTheSameMethodsAndProperties) {
    EXPECT_EQ(Result("JavaScript",
                     "function Run() {\n"
                     "  var c = VeskBasicChart.Create(Owner);\n"
                     "  c.ShowLegend = false;\n"
                     "  c.SetValue(3, 2, -4);\n"
                     "  c.AutoFormatGraph();\n"
                     "  c.ShowAsPie();\n"
                     "  c.SetAxisFontName('DejaVu Sans');\n"
                     "  c.SetColorToScheme(7, 1, 255);\n"
                     "  return [c.GetGraphType(), c.GetAxisFontName(), c.ShowLegend,\n"
                     "          c.GetColorFromScheme(7, 1), c.GetYGap() > 0].join('|');\n"
                     "}\n"),
              "3|DejaVu Sans|false|255|true");
    EXPECT_EQ(messages, std::vector<std::string>{"Not supported for negative values."});
}

// Naming a record type in a script yields a record whose fields can be set. The last three results
// come from it: 2.5 and 6 were assigned, while nXEnd was never set and reads 0.
TEST_F(ChartScript, ConstantsAndRecordTypes) {
    EXPECT_EQ(
        Result(
            "VBScript",
            "Function Run()\n"
            "  Set r = TGraphToShow\n"
            "  r.nYGap = 2.5\n"
            "  r.nGraphType = GRAPH_PIE\n"
            "  Set v = TGraphToShow2\n"
            "  Register\n"
            "  Run = MAX_VALUES & \",\" & MAX_SERIES & \",\" & MAX_Y_LEGENDS & \",\" & _\n"
            "    DEFAULT_Y_LEGENDS & \",\" & MAX_X_LEGENDS & \",\" & MAX_STR_LEN & \",\" & _\n"
            "    GRAPH_DELTA_AVERAGE & \",\" & DEFAULT_GRAPH & \",\" & MAX_GRAPH_LEGEND_LEN & _\n"
            "    \",\" & DEFAULT_HEADER_FONT_SIZE & \",\" & DEFAULT_LEGEND_FONT_SIZE & \",\" & _\n"
            "    DEFAULT_AXIS_FONT_SIZE & \",\" & DEFAULT_INI & \",\" & REALPREC & \",\" & _\n"
            "    DEFAULT_POINT_SIZE & \",\" & CLIPBOARD_MULTIPLYER & \",\" & r.nYGap & _\n"
            "    \",\" & r.nGraphType & \",\" & r.nXEnd\n"
            "End Function\n"),
        "100,100,30,20,50,70,9,1,9,16,7,9,KESTRIN.INI,7,3,15,2.5,6,0");
}

// Registrations are counted. The fixture made the first and this test makes a second, so one
// unregistration leaves the names in place and the next one removes them.
TEST_F(ChartScript, TheLastUnregistrationWithdrawsTheBinding) {
    RegisterChartBindings();
    UnregisterChartBindings();
    EXPECT_TRUE(script::IsMethodRegistered("TGraphToShow3"));
    EXPECT_TRUE(script::IsConstRegistered("GRAPH_MARK"));
    UnregisterChartBindings();
    EXPECT_FALSE(script::IsMethodRegistered("TGraphToShow3"));
    EXPECT_FALSE(script::IsConstRegistered("GRAPH_MARK"));
    EXPECT_FALSE(script::IsConstRegistered("CLIPBOARD_MULTIPLYER"));
    // The class itself stays registered; only the methods and constants checked above are
    // withdrawn.
    EXPECT_TRUE(script::IsClassRegistered("VeskBasicChart"));
    // Registers again so that the fixture's destructor has a registration to give back.
    RegisterChartBindings();
    EXPECT_TRUE(script::IsConstRegistered("GRAPH_MARK"));
}

}  // namespace
}  // namespace koralind::collection
