// The chart control without a screen: its state after creation, refusals through the message box,
// the mouse, the colour-scheme file, a picture of every kind for review, printing and the
// clipboard.

#include <gtest/gtest.h>

#include <QClipboard>
#include <QGuiApplication>
#include <QPageSize>
#include <QTest>
#include <filesystem>
#include <set>

#include "collection/chart/chart_messages.h"
#include "collection/chart/vesk_basic_chart.h"
#include "collection/common/printer.h"
#include "collection/common/prompts.h"
#include "collection/common/rounding.h"
#include "tests/collection/support/qt_application.h"
#include "tests/engine/io/file_test_support.h"

namespace koralind::collection {
namespace {
// A namespace of its own keeps the chart's names, used here unqualified, out of the other test
// files compiled in one batch with this one.
namespace chart_control_test {

using namespace chart;
using engine::test::ScratchFolder;

// A file that cannot be opened gives a marker text instead of stopping the test, so the comparison
// that follows fails and prints it. Binary mode keeps the line ends as they were written, which
// the exact comparison of the scheme file needs.
std::string ReadAll(const std::string& path) {
    std::string text;
    FILE* file = std::fopen(path.c_str(), "rb");
    if (file == nullptr) return "<missing>";
    char buffer[4096];
    // fread returns 0 at the end of the file as well as on an error, so a read that breaks off
    // gives a shorter text.
    for (std::size_t got; (got = std::fread(buffer, 1, sizeof buffer, file)) > 0;) {
        text.append(buffer, got);
    }
    std::fclose(file);
    return text;
}

// A chart on screen with the message box and the input dialog answered by the test, and its
// colour schemes in a scratch file.
class ChartControl : public ::testing::Test {
protected:
    // Both handlers are in place before the chart first draws, so a message from that first
    // drawing also lands in the list and a test can demand that there was none. The body runs
    // after all members exist, the chart included.
    ChartControl() {
        oldMessage =
            SetMessageHandler([this](const std::string& text) { messages.push_back(text); });
        // Each request is kept before it is answered, so a test can look at the caption, prompt
        // and offered value even when the dialog is cancelled.
        oldInput = SetInputHandler([this](const TInputRequest& request, std::string& value) {
            requests.push_back(request);
            if (!answer) return false;
            value = *answer;
            return true;
        });
        chart.UseColorIniFile(folder / "colors.ini");
        // The widget is never shown. Its size is set by hand and the geometry is then fitted to
        // it, and the tests take their mouse points from the result.
        chart.resize(640, 400);
        chart.UpdateGraphToScreen();
    }
    // Both handlers hold this fixture's address, so the former ones must be back before the
    // members they write to are gone.
    ~ChartControl() override {
        SetMessageHandler(oldMessage);
        SetInputHandler(oldInput);
    }

    // Returns a reference to the live geometry. A test that compares before and after has to copy
    // the fields it needs first.
    const TGraphToShow& Graph() const { return chart.Data().Graph; }

    // Before any widget.
    const bool application = (testing::EnsureApplication(), true);
    ScratchFolder folder;
    TMessageHandler oldMessage;
    TInputHandler oldInput;
    std::vector<std::string> messages;
    std::vector<TInputRequest> requests;
    // Empty stands for Cancel: the input handler then returns false and leaves the value alone.
    std::optional<std::string> answer;
    // Declared last, so it is built after the application object and the folder and destroyed
    // before the lists that the handlers fill.
    VeskBasicChart chart{nullptr};
};

// The fixture has drawn the chart once without any setting, so the sample data, the default
// legends and a scene that is not empty must all come from creation alone.
TEST_F(ChartControl, ANewChartHoldsTheSampleAndHasDrawnItself) {
    EXPECT_EQ(chart.GetHeader(), "Header");
    EXPECT_EQ(chart.GetXAxisHeader(), "x-axis header");
    EXPECT_EQ(chart.GetGraphType(), GRAPH_BAR);
    EXPECT_DOUBLE_EQ(chart.GetValue(1, 2), 7.3);
    EXPECT_DOUBLE_EQ(chart.GetValue(3, 25), 25);
    EXPECT_DOUBLE_EQ(chart.GetValue(4, 4), 13.2);
    // The sample fills four series; a fifth reads as 0.
    EXPECT_EQ(chart.GetValue(5, 1), 0);
    EXPECT_EQ(Graph().nXValueCount, 25);
    EXPECT_EQ(Graph().nSeriesCount, 4);
    EXPECT_EQ(chart.GetSeriesLegend(100), "Series Legend");
    EXPECT_EQ(chart.GetXLegend(100), "100");
    // 100 is the last index of the tables. One further reads as empty text or 0 and puts up no
    // message, as the check of the message list below confirms.
    EXPECT_EQ(chart.GetXLegend(101), "");
    EXPECT_EQ(chart.GetValue(101, 1), 0);
    EXPECT_FALSE(chart.LastScene().Shapes.empty());
    EXPECT_TRUE(messages.empty());
    // A second chart that is not resized shows the size a control has from creation, and that its
    // picture already matches that size.
    VeskBasicChart fresh(nullptr);
    EXPECT_EQ(fresh.width(), 25);
    EXPECT_EQ(fresh.Picture().size(), QSize(25, 25));
}

TEST_F(ChartControl, RefusalsShowTheirTextAndKeepTheOldValue) {
    // The limits are exclusive: 29 is the largest count taken, and 30 is refused although the
    // message speaks of "between 0 and 30".
    chart.SetYGapCount(29);
    EXPECT_EQ(chart.GetYGapCount(), 29);
    chart.SetYGapCount(30);
    chart.SetYGap(0);
    chart.SetNegativeYGapCount(-1);
    // The maximum comes first, so 4 and 5 ask for a maximum below the minimum.
    chart.SetYMaxMin(4, 5);
    // Comparing the whole list checks the order too, and that each refusal speaks exactly once.
    EXPECT_EQ(messages, (std::vector<std::string>{
                            "YGapCount must be between 0 and 30", "YGap must be positive!",
                            "YNegativeGapCount must be between 0 and 30",
                            "Maximum value must be greater than minimum value."}));
    EXPECT_EQ(chart.GetYGapCount(), 29);
    EXPECT_GT(chart.GetYGap(), 0);
}

TEST_F(ChartControl, NegativeValuesRefuseTheStackedAndPieKinds) {
    // A small negative value does not block the kind when it is stored. Only AutoFormatGraph,
    // which looks at all values, records it, and from then on the same call is refused.
    chart.SetValue(1, 1, -0.5);
    chart.ShowAsStackedBar();
    EXPECT_EQ(chart.GetGraphType(), GRAPH_STACKED_BAR) << "-0.5 alone does not count";
    EXPECT_TRUE(messages.empty());

    chart.AutoFormatGraph();
    EXPECT_EQ(chart.GetGraphType(), GRAPH_LINE);
    // The zero line is lifted by the number of whole steps the lowest value needs, here 0.5
    // divided by the step and rounded.
    EXPECT_EQ(Graph().nYOrigo, RoundToInt(0.5 / Graph().nYGap));
    chart.ShowAsStackedBar();
    chart.ShowAs100StackedBar();
    chart.ShowAsPie();
    EXPECT_EQ(messages, std::vector<std::string>(3, "Not supported for negative values."));
    EXPECT_EQ(chart.GetGraphType(), GRAPH_LINE);

    // The negative value is overwritten and the reset forgets what was recorded, so the refusal at
    // the end can only come from the new -1.
    chart.SetValue(1, 1, 5);
    chart.ResetGraphModule();
    chart.SetValue(2, 3, -1);
    chart.ShowAsPie();
    // Three refusals stand in the list from before, so a fourth entry proves that this one came
    // without AutoFormatGraph in between.
    EXPECT_EQ(messages.size(), 4u) << "-1 counts at once";
}

TEST_F(ChartControl, AnUnknownDefaultKindIsRefusedWhenDrawn) {
    // The style field takes any number without a check. The refusal comes only when a drawing
    // tries to use it, and a single entry in the list means it was reported once.
    chart.Style().DefaultGraphType = 12;
    chart.AutoFormatGraph();
    EXPECT_EQ(messages, std::vector<std::string>{"DefaultGraphType not supported"});
}

TEST_F(ChartControl, DraggingTheLegendEdgeTwentyPixelsLeftWidensTheLegendByTwenty) {
    const std::int32_t legend = chart.Style().LegendWidth;
    const std::int32_t end = Graph().nXEnd;
    // nXEnd is a width counted from nXStartOffset, so their sum is the right edge of the plot. Two
    // pixels inside it is still within the strip that grabs the edge.
    const QPoint edge(Graph().nXStartOffset + Graph().nXEnd - 2, Graph().nYStartOffset + 30);
    QTest::mousePress(&chart, Qt::LeftButton, {}, edge);
    EXPECT_EQ(chart.cursor().shape(), Qt::SizeHorCursor);
    // No move event is sent in between, so the new width must follow from the press and release
    // points alone. What the legend gains the plot loses: 20 pixels each.
    QTest::mouseRelease(&chart, Qt::LeftButton, {}, edge - QPoint(20, 0));
    EXPECT_EQ(chart.Style().LegendWidth, legend + 20);
    EXPECT_EQ(Graph().nXEnd, end - 20);
    EXPECT_EQ(chart.cursor().shape(), Qt::ArrowCursor);
}

TEST_F(ChartControl, ClicksAboveAndBelowThePlotEditTheHeaders) {
    answer = "Stamps by year";
    // Two pixels from the top lies above the plot, where a press edits the header.
    chart.MouseDown(QPoint(100, 2));
    chart.MouseUp(QPoint(100, 2));
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].Caption, "TolvaGraph");
    EXPECT_EQ(requests[0].Prompt, "Header->");
    EXPECT_EQ(requests[0].Value, "Header");
    EXPECT_EQ(chart.GetHeader(), "Stamps by year");

    // A text of 100 letters comes back cut to 70, the length limit of the chart's texts.
    answer = std::string(100, 'y');
    // Five pixels below the plot's bottom edge. The checks follow without a release, so the dialog
    // must open on the press.
    chart.MouseDown(QPoint(100, Graph().nYStartOffset + Graph().nYEnd + 5));
    EXPECT_EQ(requests[1].Prompt, "x-axis header->");
    EXPECT_EQ(chart.GetXAxisHeader(), std::string(70, 'y'));

    answer.reset();
    chart.MouseDown(QPoint(100, 2));
    EXPECT_EQ(chart.GetHeader(), "Stamps by year") << "Cancel keeps the text";
}

TEST_F(ChartControl, APressInThePlotShowsTheValuesUntilTheButtonIsReleased) {
    // A QImage copy shares its pixels only until one side is painted on, so this one keeps the
    // state before the press while the chart draws the box into its own picture.
    const QImage before = chart.Picture();
    // Well inside the plot, away from the headers and from the legend's edge, so the press can
    // only ask for values.
    const QPoint inside(Graph().nXStartOffset + 60, Graph().nYStartOffset + 40);
    chart.MouseDown(inside);
    EXPECT_NE(chart.Picture(), before);
    chart.MouseUp(inside);
    EXPECT_EQ(chart.Picture(), before);
}

TEST_F(ChartControl, ColoursComeFromTheSchemeFileAsItIsNow) {
    // Nothing has been written to the scheme file yet, so these are the built-in colours, for
    // indexes on both sides of 0.
    EXPECT_EQ(chart.GetColorFromScheme(1, 1), clLime);
    EXPECT_EQ(chart.GetColorFromScheme(1, 2), clBlue);
    EXPECT_EQ(chart.GetColorFromScheme(1, 9), clBlack);
    EXPECT_EQ(chart.GetColorFromScheme(1, 11), 0x888888);
    EXPECT_EQ(chart.GetColorFromScheme(1, -2), clWhite);

    chart.SetColorToScheme(1, 1, clRed);
    chart.SetColorToScheme(2, -1, 0x00336699);
    // A colour with a name is written by that name, another as $ and eight hexadecimal digits.
    // Negative indexes are ordinary keys, and a blank line parts the sections.
    EXPECT_EQ(ReadAll(folder / "colors.ini"), "[Scheme1]\n1=clRed\n\n[Scheme2]\n-1=$00336699\n");
    EXPECT_EQ(chart.GetColorFromScheme(1, 1), clRed);

    // The file is replaced without telling the chart. The next lookup must see the new text, so a
    // colour remembered from the earlier write would fail here.
    engine::test::WriteWholeFile(folder / "colors.ini", "[Scheme1]\n1=clFuchsia\n2=nonsense\n");
    EXPECT_EQ(chart.GetColorFromScheme(1, 1), clFuchsia);
    EXPECT_EQ(chart.GetColorFromScheme(1, 2), clBlue) << "no colour there: the default";

    // Drawn with scheme 1, the first series' bars are fuchsia; with scheme 2 lime again.
    const auto count = [this](QColor color) {
        int pixels = 0;
        // Picture is asked for anew at each call, so every count sees the latest drawing.
        const QImage& picture = chart.Picture();
        for (int y = 0; y < picture.height(); ++y) {
            for (int x = 0; x < picture.width(); ++x) pixels += picture.pixelColor(x, y) == color;
        }
        return pixels;
    };
    // A changed file alters the picture only at the next drawing, so the chart is plotted before
    // counting.
    chart.PlotGraph();
    EXPECT_GT(count(Qt::magenta), 100);
    // The rewritten file has no section for scheme 2 any more, so its first colour falls back to
    // the default lime, which is Qt::green.
    chart.Style().ColorScheme = 2;
    chart.PlotGraph();
    EXPECT_EQ(count(Qt::magenta), 0);
    EXPECT_GT(count(Qt::green), 100);
}

TEST_F(ChartControl, ABareSchemeFileNameLiesInTheSettingsFolder) {
    ScratchFolder config;
    const char* old = std::getenv("XDG_CONFIG_HOME");
    // The text is copied before setenv, which may invalidate what getenv returned. Afterwards only
    // the null test of the old pointer is used, to tell an unset variable from an empty one.
    const std::string saved = old != nullptr ? old : "";
    ::setenv("XDG_CONFIG_HOME", config.Path().c_str(), 1);
    // The fixture's chart was given a full path, so another chart, made after the variable is set,
    // is needed to see the default file name.
    VeskBasicChart fresh(nullptr);
    EXPECT_EQ(fresh.ColorIniFile(), config / "koralind/KESTRIN.INI");
    fresh.UseColorIniFile("Other.ini");
    EXPECT_EQ(fresh.ColorIniFile(), config / "koralind/Other.ini");
    if (old != nullptr) {
        ::setenv("XDG_CONFIG_HOME", saved.c_str(), 1);
    } else {
        ::unsetenv("XDG_CONFIG_HOME");
    }
}

TEST_F(ChartControl, EveryKindIsDrawnAndSavedForReview) {
    std::filesystem::create_directories(KORALIND_SCREENSHOT_DIR);
    chart.SetHeader("Stamps by year");
    chart.SetXAxisHeader("Year");
    chart.SetSeriesLegend(1, "Europe");
    chart.SetSeriesLegend(2, "Americas");
    chart.SetSeriesLegend(3, "Asia");
    chart.SetSeriesLegend(4, "Africa");
    // The second call swaps series and positions back, so the pictures show the names set above as
    // series again.
    chart.ChangeXValuesWithSeries();
    chart.ChangeXValuesWithSeries();
    // Pairs each method with its file name and the kind it must leave behind. A new kind needs a
    // row here to get a picture.
    struct Kind {
        void (VeskBasicChart::*show)();
        const char* name;
        std::int32_t kind;
    } const kinds[] = {
        {&VeskBasicChart::ShowAsBar, "1_bar", GRAPH_BAR},
        {&VeskBasicChart::ShowAsStackedBar, "2_stacked_bar", GRAPH_STACKED_BAR},
        {&VeskBasicChart::ShowAsLine, "3_line", GRAPH_LINE},
        {&VeskBasicChart::ShowAsBarWithAve, "4_bar_with_average", GRAPH_BAR_WITH_AVE},
        {&VeskBasicChart::ShowAs100StackedBar, "5_stacked_bar_100", GRAPH_STACKED_BAR_100},
        {&VeskBasicChart::ShowAsPie, "6_pie", GRAPH_PIE},
        {&VeskBasicChart::ShowAsLineWithMark, "7_line_with_marks", GRAPH_LINE_WITH_MARK},
        {&VeskBasicChart::ShowAsMark, "8_marks", GRAPH_MARK},
        {&VeskBasicChart::ShowAsDeltaAverage, "9_delta_average", GRAPH_DELTA_AVERAGE},
    };
    for (const Kind& kind : kinds) {
        (chart.*kind.show)();
        EXPECT_EQ(chart.GetGraphType(), kind.kind);
        // Every second pixel in both directions is enough to collect the colours. A blank picture
        // would give a single one, so five rule out a kind that drew next to nothing.
        std::set<QRgb> colors;
        const QImage& picture = chart.Picture();
        for (int y = 0; y < picture.height(); y += 2) {
            for (int x = 0; x < picture.width(); x += 2) colors.insert(picture.pixel(x, y));
        }
        EXPECT_GE(colors.size(), 5u) << kind.name;
        const std::string file =
            std::string(KORALIND_SCREENSHOT_DIR) + "/chart_" + kind.name + ".png";
        EXPECT_TRUE(picture.save(QString::fromStdString(file))) << file;
    }
    // A refused kind would have left its text here, so the list also shows that the sample data
    // suits all nine kinds.
    EXPECT_TRUE(messages.empty());
}

TEST_F(ChartControl, PrintingDrawsOnOnePageAndLeavesTheScreenGeometryAlone) {
    // One printer object is shared by everything that prints, so the format, page size and file
    // name set here stay in force for the calls below.
    QPrinter& printer = Printer();
    printer.setOutputFormat(QPrinter::PdfFormat);
    printer.setPageSize(QPageSize(QPageSize::A4));
    const std::string pdf = folder / "chart.pdf";
    printer.setOutputFileName(QString::fromStdString(pdf));
    // A copy, not a reference: printing fits the same geometry to the page for a while, and the
    // comparison needs the values from before.
    const TGraphToShow before = Graph();
    const std::int32_t legend = chart.Style().LegendWidth;

    chart.PrintGraph();
    EXPECT_EQ(ReadAll(pdf).substr(0, 5), "%PDF-");
    EXPECT_EQ(Graph().nXStartOffset, before.nXStartOffset);
    EXPECT_EQ(Graph().nYStartOffset, before.nYStartOffset);
    EXPECT_EQ(Graph().nXEnd, before.nXEnd);
    EXPECT_EQ(Graph().nYEnd, before.nYEnd);
    EXPECT_EQ(chart.Style().LegendWidth, legend);
    const std::int32_t pageWidth = PrinterPageSize().width();
    EXPECT_EQ(chart.LastScene().Shapes.empty(), false);
    // After printing, LastScene holds the page's layout, and its first shape is the frame. A null
    // pointer here would mean that another shape came first.
    const auto* frame = std::get_if<TChartRectangle>(&chart.LastScene().Shapes.front());
    ASSERT_NE(frame, nullptr);
    EXPECT_GT(frame->Right, pageWidth / 2) << "laid out for the page, not the screen";

    // Onto a document the caller opened; without one the printer refuses and nothing changes.
    EXPECT_THROW(chart.AddGraphToOpenPrintCanvas(0, 0, 400, 300), EPrinter);
    EXPECT_EQ(Graph().nXEnd, before.nXEnd);
    const std::string second = folder / "two.pdf";
    printer.setOutputFileName(QString::fromStdString(second));
    BeginPrinterDocument();
    chart.AddGraphToOpenPrintCanvas(7, 9, 400, 300);
    // Starting a second document is refused while one is open, which proves that adding the graph
    // did not close the caller's document.
    EXPECT_THROW(BeginPrinterDocument(), EPrinter);
    // The caller ends what it began; the file is read only after that.
    EndPrinterDocument();
    EXPECT_EQ(ReadAll(second).substr(0, 5), "%PDF-");
    EXPECT_EQ(Graph().nXEnd, before.nXEnd);
}

TEST_F(ChartControl, ThePictureGoesToTheClipboard) {
    // The clipboard receives the whole picture at the control's size, 640 by 400 from the fixture.
    chart.GraphToClipboard();
    EXPECT_EQ(QGuiApplication::clipboard()->image().size(), QSize(640, 400));
}

TEST_F(ChartControl, PresetsSetTheScaleAndTheKind) {
    // The presets run one after another on the same chart, so each must overwrite the scale and
    // kind that the one before it left.
    chart.UseWendoTemplate();
    EXPECT_EQ(chart.GetYGap(), 10.0);
    EXPECT_EQ(chart.GetYGapCount(), 10);
    EXPECT_EQ(chart.GetGraphType(), GRAPH_BAR);
    chart.UseHikkaTemplate();
    EXPECT_EQ(chart.GetYGapCount(), 9);
    EXPECT_EQ(chart.GetGraphType(), GRAPH_LINE);
    chart.UseOrvelTemplate();
    EXPECT_EQ(chart.GetGraphType(), GRAPH_LINE);
    EXPECT_EQ(chart.GetYGapCount(), 6);
    chart.UseBackgroundTemplate();
    EXPECT_EQ(chart.GetGraphType(), GRAPH_STACKED_BAR_100);
    EXPECT_EQ(Graph().nYOrigo, 0);
}

TEST_F(ChartControl, AutoUpdateDrawsAtEachSetting) {
    // No plotting call follows the setter, so the text can only reach the scene if SetHeader draws
    // by itself.
    chart.Style().AutoUpdateGraph = true;
    chart.SetHeader("Drawn at once");
    bool found = false;
    for (const TChartShape& shape : chart.LastScene().Shapes) {
        // A scene mixes kinds of shape, and get_if gives null for those that are not text, so the
        // pointer is tested before its text is read.
        const auto* text = std::get_if<TChartText>(&shape);
        found = found || (text != nullptr && text->Text == "Drawn at once");
    }
    EXPECT_TRUE(found);
}

}  // namespace chart_control_test
}  // namespace
}  // namespace koralind::collection
