/*
 * Keeps a chart's values and style and turns them into a picture, a printed page or a clipboard
 * image. Setters of values, texts and scale redraw through DrawIfAutoUpdate when that is switched
 * on, while kinds, presets and mouse edits draw at once through PlotGraph. Screen and printer
 * share DrawOn, which lays the data out as scene_ and paints it; paintEvent only copies the
 * finished picture_. Refusals travel back as return values and are shown once painting is over. A
 * mouse press leaves flags that the release acts on.
 */
#include "collection/chart/vesk_basic_chart.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QMouseEvent>
#include <QPainter>

#include "collection/chart/chart_messages.h"
#include "collection/chart/chart_painter.h"
#include "collection/chart/chart_scale.h"
#include "collection/common/printer.h"
#include "collection/common/prompts.h"
#include "platform/class_info_builder.h"

namespace koralind::collection {

using namespace chart;

namespace {

constexpr int kCreatedSize = 25;
constexpr std::int32_t kSampleCount = 25;

// The plot's geometry and the legend's width, put back when printing ends however it ends.
class TGeometryGuard {
public:
    // Saves the measures on construction, so it must be made before FitToPage changes them. It
    // holds references, and the graph and the width must outlive it.
    TGeometryGuard(TGraphToShow& graph, std::int32_t& legendWidth)
        : graph_(graph),
          legendWidth_(legendWidth),
          saved_{graph.nXStartOffset, graph.nYStartOffset, graph.nXEnd, graph.nYEnd, legendWidth} {}
    ~TGeometryGuard() {
        graph_.nXStartOffset = saved_[0];
        graph_.nYStartOffset = saved_[1];
        graph_.nXEnd = saved_[2];
        graph_.nYEnd = saved_[3];
        legendWidth_ = saved_[4];
    }
    // A copy would write the saved measures back a second time, at the end of its own life.
    TGeometryGuard(const TGeometryGuard&) = delete;
    TGeometryGuard& operator=(const TGeometryGuard&) = delete;

private:
    TGraphToShow& graph_;
    std::int32_t& legendWidth_;
    std::int32_t saved_[5];
};

QImage BlankPicture(int width, int height) {
    // At least 1 x 1, because a QImage without pixels is null and cannot be painted on.
    QImage picture(std::max(width, 1), std::max(height, 1), QImage::Format_RGB32);
    // A new QImage holds uninitialised pixels, so it is filled before anyone sees or paints it.
    picture.fill(Qt::white);
    return picture;
}

}  // namespace

// Leaves a complete sample chart behind, already drawn into picture_, so the control has something
// to show before a script fills it. The widget gets no parent here; only the component side knows
// the owner.
VeskBasicChart::VeskBasicChart(platform::TComponent* owner)
    : QWidget(nullptr), platform::TComponent(owner), colorFile_(kDefaultIni) {
    resize(kCreatedSize, kCreatedSize);
    picture_ = BlankPicture(kCreatedSize, kCreatedSize);
    TGraphToShow& g = data_.Graph;
    g.nGraphType = GRAPH_BAR;
    g.PointSize = kDefaultPointSize;
    g.nXStartOffset = 45;
    g.nYStartOffset = 40;
    g.nXEnd = 360;
    g.nYEnd = 250;
    // Has to come before the headers, legends and samples below, since it clears all of them.
    ResetGraphModule();
    g.Header = "Header";
    g.XAxisHeader = "x-axis header";
    g.YAxisHeader = "y-axis header";
    for (std::int32_t s = 1; s <= kMaxSeries; ++s) data_.SetSeriesLegend(s, "Series Legend");
    // Four sample series without a negative value: at position 25 they hold 91.25, 12.5, 25 and
    // 13.2. The largest value is 97, in series 3 at position 1.
    for (std::int32_t x = 1; x <= kSampleCount; ++x) {
        data_.StoreValue(1, x, 3.65 * x);
        data_.StoreValue(2, x, 0.5 * x);
        data_.StoreValue(3, x, 100 - 3 * x);
        data_.StoreValue(4, x, (x % 3) * 13.2);
    }
    LabelYSteps(data_);
    for (std::int32_t x = 1; x <= kMaxValues; ++x) data_.SetXLegend(x, std::to_string(x));
    AutoFormatGraph();
}

VeskBasicChart::~VeskBasicChart() = default;

// Builds the property table on the first call and hands out the same one afterwards. The setters
// in it write straight into the style or move the widget; none of them redraws, so a changed
// property shows with the next drawing.
const platform::TClassInfo& VeskBasicChart::StaticClassInfo() {
    using C = VeskBasicChart;
    using B = platform::TClassInfoBuilder<C>;
    // The member pointer is captured by value because the getter and setter are used long after
    // this helper has returned.
    const auto styleInteger = [](B& builder, const char* name, std::int32_t TChartStyle::*member) {
        builder.Integer(
            name, [member](const C& c) { return c.style_.*member; },
            [member](C& c, std::int32_t v) { c.style_.*member = v; });
    };
    const auto styleBoolean = [](B& builder, const char* name, bool TChartStyle::*member) {
        builder.Boolean(
            name, [member](const C& c) { return c.style_.*member; },
            [member](C& c, bool v) { c.style_.*member = v; });
    };
    // Chains two member pointers, first to the font within the style and then to the field within
    // the font, so one helper serves the sizes and colours of all three fonts.
    const auto fontInteger = [](B& builder, const char* name, TChartFont TChartStyle::*font,
                                std::int32_t TChartFont::*member) {
        builder.Integer(
            name, [font, member](const C& c) { return c.style_.*font.*member; },
            [font, member](C& c, std::int32_t v) { c.style_.*font.*member = v; });
    };
    static const platform::TClassInfo info = [&] {
        B builder("VeskBasicChart", &platform::TComponent::StaticClassInfo());
        builder
            .Integer(
                "Left", [](const C& c) { return c.x(); },
                [](C& c, std::int32_t v) { c.move(v, c.y()); })
            .Integer(
                "Top", [](const C& c) { return c.y(); },
                [](C& c, std::int32_t v) { c.move(c.x(), v); })
            .Integer(
                "Width", [](const C& c) { return c.width(); },
                [](C& c, std::int32_t v) { c.resize(v, c.height()); })
            .Integer(
                "Height", [](const C& c) { return c.height(); },
                [](C& c, std::int32_t v) { c.resize(c.width(), v); });
        styleInteger(builder, "ColorScheme", &TChartStyle::ColorScheme);
        styleInteger(builder, "DefaultGraphType", &TChartStyle::DefaultGraphType);
        styleInteger(builder, "DefaultYLegends", &TChartStyle::DefaultYLegends);
        styleBoolean(builder, "AutoUpdateGraph", &TChartStyle::AutoUpdateGraph);
        styleBoolean(builder, "MouseEdit", &TChartStyle::MouseEdit);
        styleBoolean(builder, "MouseInfo", &TChartStyle::MouseInfo);
        styleBoolean(builder, "ShowLegend", &TChartStyle::ShowLegend);
        styleInteger(builder, "LegendWidth", &TChartStyle::LegendWidth);
        styleInteger(builder, "ThickLineWidth", &TChartStyle::ThickLineWidth);
        styleInteger(builder, "AxisLineWidth", &TChartStyle::AxisLineWidth);
        fontInteger(builder, "HeaderFontSize", &TChartStyle::HeaderFont, &TChartFont::Size);
        fontInteger(builder, "LegendFontSize", &TChartStyle::LegendFont, &TChartFont::Size);
        fontInteger(builder, "AxisFontSize", &TChartStyle::AxisFont, &TChartFont::Size);
        fontInteger(builder, "HeaderFontColor", &TChartStyle::HeaderFont, &TChartFont::Color);
        fontInteger(builder, "LegendFontColor", &TChartStyle::LegendFont, &TChartFont::Color);
        fontInteger(builder, "AxisFontColor", &TChartStyle::AxisFont, &TChartFont::Color);
        styleInteger(builder, "Color", &TChartStyle::Color);
        return builder.Build();
    }();
    return info;
}

// ---- Drawing ---------------------------------------------------------------------------------

void VeskBasicChart::Refuse(TRefusal refusal) {
    if (refusal != nullptr) ShowMessage(refusal);
}

void VeskBasicChart::DrawIfAutoUpdate() {
    if (style_.AutoUpdateGraph) PlotGraph();
}

// The refusal is returned and not shown here, because the callers still hold an open painter or
// printer document. The scene is painted even when there is a refusal.
TRefusal VeskBasicChart::DrawOn(QPaintDevice& device, QPainter& painter, bool printing) {
    // Texts are measured for the device drawn on, so a printer page is laid out with its own pixel
    // sizes and not the screen's.
    const TDeviceMetrics metrics(style_, &device);
    TRefusal refusal = nullptr;
    scene_ = LayOutChart(data_, style_, metrics, printing, refusal);
    // The scheme is read again for each drawing, so a colour written by SetColorToScheme shows
    // without further steps.
    PaintScene(painter, scene_, style_, colorFile_.ReadScheme(style_.ColorScheme));
    return refusal;
}

void VeskBasicChart::PlotGraph() {
    TRefusal refusal = nullptr;
    {
        // The block ends the painter before the message is shown, since a message box can let the
        // widget repaint from picture_ while it is open.
        QPainter painter(&picture_);
        refusal = DrawOn(picture_, painter, false);
    }
    update();
    Refuse(refusal);
}

void VeskBasicChart::PrintGraph() {
    TRefusal refusal = nullptr;
    {
        // Made before FitToPage so that it saves the screen's measures. They return when the block
        // ends, also after an exception, and before any message appears.
        TGeometryGuard guard(data_.Graph, style_.LegendWidth);
        const QSize page = PrinterPageSize();
        FitToPage(data_, style_.LegendWidth, page.width(), page.height(), true);
        // Stands outside the try, so only a document that was really begun gets ended in the
        // handler.
        BeginPrinterDocument();
        try {
            refusal = DrawOn(Printer(), PrinterCanvas(), true);
        } catch (...) {
            // Closes the document before passing the exception on; otherwise it would stay open
            // and block later printing.
            EndPrinterDocument();
            throw;
        }
        EndPrinterDocument();
    }
    Refuse(refusal);
}

// The document belongs to the caller: it is neither begun nor ended here, so several charts can be
// drawn into one. The geometry is restored after each of them.
void VeskBasicChart::AddGraphToOpenPrintCanvas(std::int32_t, std::int32_t, std::int32_t width,
                                               std::int32_t height) {
    QPainter& canvas = PrinterCanvas();
    TRefusal refusal = nullptr;
    {
        TGeometryGuard guard(data_.Graph, style_.LegendWidth);
        FitToPage(data_, style_.LegendWidth, width, height, false);
        refusal = DrawOn(Printer(), canvas, true);
    }
    Refuse(refusal);
}

void VeskBasicChart::GraphToClipboard() {
    // Copies the picture as it stands, including an open value box, without drawing anew.
    QGuiApplication::clipboard()->setImage(picture_);
}

void VeskBasicChart::UpdateGraphToScreen() {
    // The new picture comes first because the geometry is fitted to its size, and the drawing then
    // uses that geometry. The picture's size is passed instead of the control's, as BlankPicture
    // raises a 0 to 1.
    picture_ = BlankPicture(width(), height());
    FitToControl(data_, style_, picture_.width(), picture_.height());
    update();
    PlotGraph();
}

void VeskBasicChart::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.drawImage(0, 0, picture_);
}

// ---- Values, texts and scale -----------------------------------------------------------------

void VeskBasicChart::ResetGraphModule() {
    // Clears the data only; the picture keeps the old drawing until the next one.
    ResetChart(data_, style_.DefaultYLegends);
}

void VeskBasicChart::AutoFormatGraph() {
    AutoFormatScale(data_, style_.DefaultGraphType, style_.DefaultYLegends);
    PlotGraph();
}

void VeskBasicChart::SetValue(std::int32_t series, std::int32_t position, double value) {
    const bool inRange =
        series >= 1 && series <= kMaxSeries && position >= 1 && position <= kMaxValues;
    // Values outside 1..kMaxSeries and 1..kMaxValues are dropped without a message.
    if (inRange) {
        data_.StoreValue(series, position, value);
        // The flag is raised here but not lowered, so 5 stored over -5 leaves it set.
        // ShowAsStackedBar, ShowAs100StackedBar and ShowAsPie refuse while it stands.
        if (value <= -1) data_.HasNegative = true;
    }
    DrawIfAutoUpdate();
}

double VeskBasicChart::GetValue(std::int32_t series, std::int32_t position) const {
    return data_.Value(series, position);
}

void VeskBasicChart::SetAverageLineValue(std::int32_t position, double value) {
    // The check guards the direct index into Averages below, whose positions count from 1.
    if (position >= 1 && position <= kMaxValues) {
        data_.Graph.Averages[static_cast<std::size_t>(position)] = value;
        if (value < 0) data_.HasNegative = true;
    }
    DrawIfAutoUpdate();
}

void VeskBasicChart::SetYGap(double gap) {
    // The qualifier is needed: inside this class the plain name finds the method itself and not
    // the scale function. The same holds for the two count setters below.
    Refuse(chart::SetYGap(data_, gap));
    DrawIfAutoUpdate();
}

double VeskBasicChart::GetYGap() const {
    return data_.Graph.nYGap;
}

void VeskBasicChart::SetYGapCount(std::int32_t count) {
    Refuse(chart::SetYGapCount(data_, count));
    DrawIfAutoUpdate();
}

std::int32_t VeskBasicChart::GetYGapCount() const {
    return data_.Graph.nYValueCount;
}

void VeskBasicChart::SetNegativeYGapCount(std::int32_t count) {
    Refuse(chart::SetNegativeYGapCount(data_, count));
    DrawIfAutoUpdate();
}

// Two refusals are told apart. One of the whole scale ends the call without a drawing, while one
// of the origin alone is shown and the rest of the scale is still drawn.
void VeskBasicChart::SetYMaxMin(double max, double min) {
    TRefusal refusedOrigin = nullptr;
    if (TRefusal refusal = ScaleForMaxMin(data_, max, min, refusedOrigin)) {
        Refuse(refusal);
        return;
    }
    Refuse(refusedOrigin);
    DrawIfAutoUpdate();
}

void VeskBasicChart::SetHeader(const std::string& text) {
    // Clipped before storing, just as EditText does with a typed title, so both ways in obey the
    // same limit.
    data_.Graph.Header = Clipped(text);
    DrawIfAutoUpdate();
}

void VeskBasicChart::SetXAxisHeader(const std::string& text) {
    data_.Graph.XAxisHeader = Clipped(text);
    DrawIfAutoUpdate();
}

std::string VeskBasicChart::GetHeader() const {
    return data_.Graph.Header;
}

std::string VeskBasicChart::GetXAxisHeader() const {
    return data_.Graph.XAxisHeader;
}

void VeskBasicChart::SetSeriesLegend(std::int32_t series, const std::string& text) {
    data_.SetSeriesLegend(series, text);
    DrawIfAutoUpdate();
}

void VeskBasicChart::SetXLegend(std::int32_t position, const std::string& text) {
    data_.SetXLegend(position, text);
    DrawIfAutoUpdate();
}

std::string VeskBasicChart::GetSeriesLegend(std::int32_t series) const {
    return data_.SeriesLegend(series);
}

std::string VeskBasicChart::GetXLegend(std::int32_t position) const {
    return data_.XLegend(position);
}

void VeskBasicChart::SetHeaderFontName(const std::string& name) {
    // The new name reaches both measuring and painting at the next drawing, since DrawOn hands
    // style_ to each of them afresh.
    style_.HeaderFont.Name = Clipped(name);
    DrawIfAutoUpdate();
}

void VeskBasicChart::SetLegendFontName(const std::string& name) {
    style_.LegendFont.Name = Clipped(name);
    DrawIfAutoUpdate();
}

void VeskBasicChart::SetAxisFontName(const std::string& name) {
    style_.AxisFont.Name = Clipped(name);
    DrawIfAutoUpdate();
}

std::string VeskBasicChart::GetHeaderFontName() const {
    return style_.HeaderFont.Name;
}

std::string VeskBasicChart::GetLegendFontName() const {
    return style_.LegendFont.Name;
}

std::string VeskBasicChart::GetAxisFontName() const {
    return style_.AxisFont.Name;
}

// ---- Kinds and presets -----------------------------------------------------------------------

void VeskBasicChart::SetKindAndDraw(std::int32_t kind) {
    data_.Graph.nGraphType = kind;
    PlotGraph();
}

void VeskBasicChart::ShowAsBar() {
    SetKindAndDraw(GRAPH_BAR);
}

void VeskBasicChart::ShowAsStackedBar() {
    // Refused before anything changes, so the former kind and picture remain.
    if (data_.HasNegative) return Refuse(SNegativeNotSupported);
    SetKindAndDraw(GRAPH_STACKED_BAR);
}

void VeskBasicChart::ShowAsLine() {
    SetKindAndDraw(GRAPH_LINE);
}

void VeskBasicChart::ShowAsBarWithAve() {
    SetKindAndDraw(GRAPH_BAR_WITH_AVE);
}

void VeskBasicChart::ShowAs100StackedBar() {
    if (data_.HasNegative) return Refuse(SNegativeNotSupported);
    // Comes before the scale is put back, so a repeated call changes nothing and does not draw.
    if (data_.Graph.nGraphType == GRAPH_STACKED_BAR_100) return;
    TGraphToShow& g = data_.Graph;
    // Puts the scale held in Saved back into the graph before the switch, so the drawing starts
    // from it and not from the scale of the kind shown so far.
    g.nYOrigo = data_.Saved.YOrigin;
    g.nYGap = data_.Saved.YStep;
    g.nYValueCount = data_.Saved.YCount;
    SetKindAndDraw(GRAPH_STACKED_BAR_100);
}

void VeskBasicChart::ShowAsPie() {
    if (data_.HasNegative) return Refuse(SNegativeNotSupported);
    TGraphToShow& g = data_.Graph;
    g.nYOrigo = data_.Saved.YOrigin;
    g.nYGap = data_.Saved.YStep;
    g.nYValueCount = data_.Saved.YCount;
    // Unlike ShowAs100StackedBar, the test comes last: calling this on a pie still puts the saved
    // scale back and skips only the drawing.
    if (g.nGraphType != GRAPH_PIE) SetKindAndDraw(GRAPH_PIE);
}

void VeskBasicChart::ShowAsLineWithMark() {
    SetKindAndDraw(GRAPH_LINE_WITH_MARK);
}

void VeskBasicChart::ShowAsMark() {
    SetKindAndDraw(GRAPH_MARK);
}

void VeskBasicChart::ShowAsDeltaAverage() {
    SetKindAndDraw(GRAPH_DELTA_AVERAGE);
}

std::int32_t VeskBasicChart::GetGraphType() const {
    return data_.Graph.nGraphType;
}

void VeskBasicChart::ChangeXValuesWithSeries() {
    data_.Transpose();
    PlotGraph();
}

// Writes the scale directly, without the checks of SetYGap and SetYGapCount, so callers must pass
// a positive gap and a count from 1 to 29. A kind of 0 keeps the present one.
void VeskBasicChart::UsePreset(double gap, std::int32_t count, std::int32_t kind) {
    TGraphToShow& g = data_.Graph;
    g.nYGap = gap;
    g.nYValueCount = count;
    g.nYOrigo = 0;
    if (kind != 0) g.nGraphType = kind;
    PlotGraph();
}

void VeskBasicChart::UseOrvelTemplate() {
    UsePreset(1.0, 6, 0);
}

void VeskBasicChart::UseLumarTemplate() {
    UsePreset(1.0, 6, 0);
}

void VeskBasicChart::UseBaxenTemplate() {
    UsePreset(1.0, 5, GRAPH_BAR);
}

void VeskBasicChart::UseWendoTemplate() {
    // Ten steps of 10 from a zero origin, a scale from 0 to 100.
    UsePreset(10.0, 10, GRAPH_BAR);
}

void VeskBasicChart::UseYoraTemplate() {
    UsePreset(1.0, 7, GRAPH_BAR);
}

void VeskBasicChart::UseHikkaTemplate() {
    UsePreset(1.0, 9, GRAPH_LINE);
}

void VeskBasicChart::UseBackgroundTemplate() {
    // Draws once with the present kind and origin, then again as 100 % stacked bars, which is the
    // picture that remains. The kind is set directly, so the saved scale is not put back as in
    // ShowAs100StackedBar.
    PlotGraph();
    data_.Graph.nYOrigo = 0;
    SetKindAndDraw(GRAPH_STACKED_BAR_100);
}

// ---- Colours ---------------------------------------------------------------------------------

void VeskBasicChart::SetColorToScheme(std::int32_t scheme, std::int32_t index, TColor color) {
    // Written to the scheme file and not to this chart, so any chart reading the same file and
    // scheme gets the colour at its next drawing.
    colorFile_.Write(scheme, index, color);
    DrawIfAutoUpdate();
}

TColor VeskBasicChart::GetColorFromScheme(std::int32_t scheme, std::int32_t index) const {
    return colorFile_.Read(scheme, index);
}

void VeskBasicChart::UseColorIniFile(const std::string& fileName) {
    // Does not redraw, even with AutoUpdateGraph on; the new file counts from the next drawing.
    colorFile_ = TColorSchemeFile(fileName);
}

// ---- Mouse -----------------------------------------------------------------------------------

void VeskBasicChart::EditText(std::string& text) {
    // The prompt works on a copy, so cancelling leaves the title alone. The text is a reference
    // into the chart's data, which is why the drawing below already shows the new one.
    std::string value = text;
    if (InputQuery(SEditCaption, text + "->", value)) text = Clipped(value);
    PlotGraph();
}

void VeskBasicChart::MouseDown(QPoint at) {
    using TKind = TPointerAction::TKind;
    // Kept for MouseUp, which measures a legend drag from this point.
    pressedAt_ = at;
    const TPointerAction action =
        PointerActionAt(data_, style_, TChartPoint{at.x(), at.y()}, lastSeries_);
    switch (action.Kind) {
        case TKind::EditHeader:
            EditText(data_.Graph.Header);
            break;
        case TKind::EditXAxisHeader:
            EditText(data_.Graph.XAxisHeader);
            break;
        case TKind::ResizeLegend:
            // Only marks the drag; the widths change in one step at the release, so nothing is
            // redrawn while the mouse moves.
            resizingLegend_ = true;
            setCursor(Qt::SizeHorCursor);
            break;
        case TKind::ShowValues: {
            // Remembered because the next press passes it to PointerActionAt again.
            lastSeries_ = action.Series;
            const TDeviceMetrics metrics(style_, &picture_);
            const TChartScene box = LayOutValueInfo(data_, metrics, TChartPoint{at.x(), at.y()},
                                                    action.Series, action.Position);
            // The box is painted over the finished picture and its shapes are not put into scene_,
            // so LastScene still answers the chart alone.
            QPainter painter(&picture_);
            PaintScene(painter, box, style_, colorFile_.ReadScheme(style_.ColorScheme));
            showingInfo_ = true;
            update();
            break;
        }
        case TKind::None:
            break;
    }
}

void VeskBasicChart::MouseUp(QPoint at) {
    unsetCursor();
    if (resizingLegend_) {
        resizingLegend_ = false;
        // Positive for a drag to the left. Pressed at 400 and released at 380, it is 20: a legend
        // of 150 grows to 170 and an nXEnd of 360 shrinks to 340, so their sum, and with it the
        // width of the frame, stays the same.
        const int moved = pressedAt_.x() - at.x();
        style_.LegendWidth += moved;
        data_.Graph.nXEnd -= moved;
        PlotGraph();
    } else if (showingInfo_) {
        // The box exists only as pixels in the picture, so drawing the whole chart again is what
        // removes it.
        showingInfo_ = false;
        PlotGraph();
    }
}

void VeskBasicChart::mousePressEvent(QMouseEvent* event) {
    // The picture is painted at (0, 0) unscaled, so a widget position serves as a picture position
    // without conversion.
    MouseDown(event->position().toPoint());
}

void VeskBasicChart::mouseReleaseEvent(QMouseEvent* event) {
    MouseUp(event->position().toPoint());
}

}  // namespace koralind::collection
