#pragma once

#include <QImage>
#include <QPoint>
#include <QWidget>
#include <cstdint>
#include <string>

#include "collection/chart/chart_colors.h"
#include "collection/chart/chart_data.h"
#include "collection/chart/chart_layout.h"
#include "collection/chart/chart_style.h"
#include "platform/component.h"

class QPaintDevice;

namespace koralind::collection {

// The business chart scripts create, fill and draw: up to 100 series of up to 100 values shown in
// one of nine kinds (bars, stacked bars, lines, bars with the average line, 100 % stacked bars,
// pie, lines with marks, marks, differences from the average) with headers and legends, drawn
// into its picture, onto the printer or onto the clipboard. With the mouse the user retitles it
// (a click above or below the plot), widens the legend (a drag of its edge) and sees the values
// under the pointer. It is a component scripts reach through its published properties and the
// methods of the chart binding, and a widget that shows its picture.
//
// Refused settings show their message through the message box (collection/common/prompts.h) and
// keep the old value. Colours come from the colour-scheme file, read anew for every drawing.
class VeskBasicChart : public QWidget, public platform::TComponent {
public:
    explicit VeskBasicChart(platform::TComponent* owner);
    ~VeskBasicChart() override;

    static const platform::TClassInfo& StaticClassInfo();
    const platform::TClassInfo& ClassInfo() const override { return StaticClassInfo(); }

    // ---- Operations scripts call ----------------------------------------------------------
    void ResetGraphModule();
    void AutoFormatGraph();
    void PlotGraph();
    void PrintGraph();
    // Draws onto the open document of the program's printer, fitted to width x height; a and b
    // have no effect.
    void AddGraphToOpenPrintCanvas(std::int32_t a, std::int32_t b, std::int32_t width,
                                   std::int32_t height);
    void GraphToClipboard();
    void UpdateGraphToScreen();

    void SetValue(std::int32_t series, std::int32_t position, double value);
    double GetValue(std::int32_t series, std::int32_t position) const;
    void SetYGap(double gap);
    double GetYGap() const;
    void SetYGapCount(std::int32_t count);
    std::int32_t GetYGapCount() const;
    void SetAverageLineValue(std::int32_t position, double value);
    void SetNegativeYGapCount(std::int32_t count);
    void SetYMaxMin(double max, double min);
    void SetHeader(const std::string& text);
    void SetXAxisHeader(const std::string& text);
    std::string GetHeader() const;
    std::string GetXAxisHeader() const;
    void SetSeriesLegend(std::int32_t series, const std::string& text);
    void SetXLegend(std::int32_t position, const std::string& text);
    std::string GetSeriesLegend(std::int32_t series) const;
    std::string GetXLegend(std::int32_t position) const;
    void SetHeaderFontName(const std::string& name);
    void SetLegendFontName(const std::string& name);
    void SetAxisFontName(const std::string& name);
    std::string GetHeaderFontName() const;
    std::string GetLegendFontName() const;
    std::string GetAxisFontName() const;
    void ShowAsBar();
    void ShowAsStackedBar();
    void ShowAsLine();
    void ShowAsBarWithAve();
    void ShowAs100StackedBar();
    void ShowAsPie();
    void ShowAsLineWithMark();
    void ShowAsMark();
    void ShowAsDeltaAverage();
    std::int32_t GetGraphType() const;
    void ChangeXValuesWithSeries();
    void SetColorToScheme(std::int32_t scheme, std::int32_t index, TColor color);
    TColor GetColorFromScheme(std::int32_t scheme, std::int32_t index) const;
    void UseColorIniFile(const std::string& fileName);
    void UseOrvelTemplate();
    void UseLumarTemplate();
    void UseBaxenTemplate();
    void UseWendoTemplate();
    void UseYoraTemplate();
    void UseHikkaTemplate();
    void UseBackgroundTemplate();

    // ---- Published properties -----------------------------------------------------------------
    chart::TChartStyle& Style() { return style_; }
    const chart::TChartStyle& Style() const { return style_; }

    // ---- For the program and tests ----------------------------------------------------------
    const chart::TChartData& Data() const { return data_; }
    // What the control shows: the last drawing (and an info box over it).
    const QImage& Picture() const { return picture_; }
    // The last drawing's shapes.
    const chart::TChartScene& LastScene() const { return scene_; }
    const std::string& ColorIniFile() const { return colorFile_.FileName(); }
    // A press and a release of a mouse button at a point of the picture.
    void MouseDown(QPoint at);
    void MouseUp(QPoint at);

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    // Draws on device (the picture, or the printer's page while printing), keeps the shapes and
    // answers the refusal of a kind it cannot draw.
    chart::TRefusal DrawOn(QPaintDevice& device, QPainter& painter, bool printing);
    void SetKindAndDraw(std::int32_t kind);
    void UsePreset(double gap, std::int32_t count, std::int32_t kind);
    // Shows a refusal when there is one.
    void Refuse(chart::TRefusal refusal);
    void DrawIfAutoUpdate();
    void EditText(std::string& text);

    chart::TChartData data_;
    chart::TChartStyle style_;
    chart::TColorSchemeFile colorFile_;
    QImage picture_;
    chart::TChartScene scene_;
    // The mouse: a legend being resized, an info box shown, where the button went down, the
    // series the last press found.
    bool resizingLegend_ = false;
    bool showingInfo_ = false;
    QPoint pressedAt_;
    std::int32_t lastSeries_ = 0;
};

}  // namespace koralind::collection
