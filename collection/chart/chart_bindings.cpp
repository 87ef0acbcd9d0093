/*
 * Publishes the chart to the script registry: two wrapper classes give its record types a
 * script-visible class, and three helpers register records, methods and constants. Each routine,
 * method and constant goes into one shared TBindingRegistrations, which is what the last
 * withdrawal empties. That list and the call count sit in a single state object under one lock, so
 * registering and withdrawing never overlap. The chart's class goes a separate way, through a
 * once-only call, because it stays registered after a withdrawal.
 */
#include "collection/chart/chart_bindings.h"

#include <array>
#include <mutex>

#include "collection/chart/chart_limits.h"
#include "collection/chart/vesk_basic_chart.h"
#include "platform/class_info_builder.h"
#include "platform/mutex.h"
#include "script/comp_wrapper.h"
#include "script/record_wrapper.h"
#include "script/registry.h"
#include "sql/script_bindings/binding_registrations.h"

namespace koralind::collection {
namespace {

using namespace chart;
using platform::Variant;
using sql::script_bindings::TBindingRegistrations;

// Scripts receive the record empty, every number 0, not with the chart's starting values.
class TGraphToShowWrapper : public script::TRecordWrapperOf<TGraphToShow> {
public:
    TGraphToShowWrapper() {
        TGraphToShow& r = Record();
        // TGraphToShow's own initialisers set nXEnd to 360, nYEnd to 250, both gaps to 1 and so
        // on, so the scalars are cleared by hand. A number added to the record with a starting
        // value other than 0 needs clearing here too. Averages and the texts already start as
        // zeros and empty strings.
        r.nGraphType = r.nXValueCount = r.nYValueCount = r.nSeriesCount = 0;
        r.nXGap = r.nYGap = 0;
        r.nXOrigo = r.nYOrigo = r.nXStartOffset = r.nYStartOffset = r.nXEnd = r.nYEnd = 0;
        r.PointSize = 0;
    }

    static const platform::TClassInfo& StaticClassInfo() {
        using W = TGraphToShowWrapper;
        using B = platform::TClassInfoBuilder<W>;
        // The member pointer is captured by value in both accessors, since they outlive this
        // helper's call: the class info keeps them for as long as scripts use the property.
        const auto integer = [](B& b, const char* name, std::int32_t TGraphToShow::*field) {
            b.Integer(
                name, [field](const W& w) { return w.Record().*field; },
                [field](W& w, std::int32_t v) { w.Record().*field = v; });
        };
        const auto real = [](B& b, const char* name, double TGraphToShow::*field) {
            b.Float(
                name, [field](const W& w) { return w.Record().*field; },
                [field](W& w, double v) { w.Record().*field = v; });
        };
        // Built on the first call and kept until the program ends, so the reference returned stays
        // valid and every wrapper of this type shares one description. The language makes this
        // first construction happen once even when threads race for it.
        static const platform::TClassInfo info = [&] {
            // Only the record's single numbers become properties. The headers, the legends and
            // Averages get none, so a script cannot reach them through this wrapper.
            B b("__TGraphToShow__Wrapper", &script::TQXRecordWrapper::StaticClassInfo());
            integer(b, "nGraphType", &TGraphToShow::nGraphType);
            integer(b, "nXValueCount", &TGraphToShow::nXValueCount);
            integer(b, "nYValueCount", &TGraphToShow::nYValueCount);
            integer(b, "nSeriesCount", &TGraphToShow::nSeriesCount);
            real(b, "nXGap", &TGraphToShow::nXGap);
            real(b, "nYGap", &TGraphToShow::nYGap);
            integer(b, "nXOrigo", &TGraphToShow::nXOrigo);
            integer(b, "nYOrigo", &TGraphToShow::nYOrigo);
            integer(b, "nXStartOffset", &TGraphToShow::nXStartOffset);
            integer(b, "nYStartOffset", &TGraphToShow::nYStartOffset);
            integer(b, "nXEnd", &TGraphToShow::nXEnd);
            integer(b, "nYEnd", &TGraphToShow::nYEnd);
            integer(b, "PointSize", &TGraphToShow::PointSize);
            return b.Build();
        }();
        return info;
    }
    const platform::TClassInfo& ClassInfo() const override { return StaticClassInfo(); }
};

// The shape of the values table: 100 series of 100 Doubles. Scripts see no field of it.
struct TGraphValueTable {
    // 100 x 100 gives 10,000 Doubles, all starting at 0. Unlike TChartData's storage, there is no
    // spare row or column for index 0.
    std::array<double, kMaxSeries * kMaxValues> Values{};
};

// TGraphToShow2 and TGraphToShow3 share the shape under names of their own.
template <int N>
class TGraphValuesWrapper : public script::TRecordWrapperOf<TGraphValueTable> {
public:
    static const platform::TClassInfo& StaticClassInfo() {
        // Each N instantiates its own static, so the two types get separate descriptions: N = 2
        // yields the name "__TGraphToShow2__Wrapper", N = 3 "__TGraphToShow3__Wrapper".
        static const platform::TClassInfo info =
            platform::TClassInfoBuilder<TGraphValuesWrapper>(
                "__TGraphToShow" + std::to_string(N) + "__Wrapper",
                &script::TQXRecordWrapper::StaticClassInfo())
                .Build();
        return info;
    }
    const platform::TClassInfo& ClassInfo() const override { return StaticClassInfo(); }
};

void RegisterRecordTypes(TBindingRegistrations& r) {
    // The null class marks a routine that belongs to no class, so a script calls it by its bare
    // name. The name is given twice, to the list of registrations and to the routine itself, and
    // the two must agree.
    r.AddMethod(nullptr, "TGraphToShow",
                script::RegisterRWProc<TGraphToShowWrapper>("TGraphToShow"));
    r.AddMethod(nullptr, "TGraphToShow2",
                script::RegisterRWProc<TGraphValuesWrapper<2>>("TGraphToShow2"));
    r.AddMethod(nullptr, "TGraphToShow3",
                script::RegisterRWProc<TGraphValuesWrapper<3>>("TGraphToShow3"));
}

void RegisterMethods(TBindingRegistrations& r) {
    using C = VeskBasicChart;
    const platform::TClassInfo& cls = C::StaticClassInfo();
    // Ties each name to the chart's class in both the list and the registry. The code may be a
    // member function pointer or a lambda whose first parameter is the chart; the script's
    // arguments follow in order.
    const auto method = [&](const std::string& name, auto code) {
        r.AddMethod(&cls, name, script::RegisterMethod(cls, name, code));
    };
    // Registered apart from the other methods because it is a constructor and has no chart to act
    // on yet. The class info passed in is ignored: the result is a VeskBasicChart, created with
    // the script's owner.
    r.AddMethod(&cls, "Create",
                script::RegisterProc(&cls, "Create", script::TMethodKind::mtConstructor,
                                     [](const platform::TClassInfo&, platform::TComponent* owner) {
                                         return new C(owner);
                                     }));
    method("ResetGraphModule", &C::ResetGraphModule);
    method("AutoFormatGraph", &C::AutoFormatGraph);
    method("PlotGraph", &C::PlotGraph);
    method("PrintGraph", &C::PrintGraph);
    method("AddGraphToOpenPrintCanvas", &C::AddGraphToOpenPrintCanvas);
    method("GraphToClipboard", &C::GraphToClipboard);
    method("UpdateGraphToScreen", &C::UpdateGraphToScreen);
    method("SetValue", &C::SetValue);
    method("GetValue", &C::GetValue);
    method("SetYGap", &C::SetYGap);
    method("GetYGap", &C::GetYGap);
    method("SetYGapCount", &C::SetYGapCount);
    method("GetYGapCount", &C::GetYGapCount);
    method("SetAverageLineValue", &C::SetAverageLineValue);
    method("SetNegativeYGapCount", &C::SetNegativeYGapCount);
    method("SetYMaxMin", &C::SetYMaxMin);
    // Setters that take text go through lambdas with a std::string parameter, so the binding sees
    // a plain string type and the characters stay alive until the setter returns.
    method("SetHeader", [](C& c, std::string text) { c.SetHeader(text); });
    method("SetXAxisHeader", [](C& c, std::string text) { c.SetXAxisHeader(text); });
    method("GetHeader", &C::GetHeader);
    method("GetXAxisHeader", &C::GetXAxisHeader);
    method("SetSeriesLegend",
           [](C& c, std::int32_t series, std::string text) { c.SetSeriesLegend(series, text); });
    method("SetXLegend",
           [](C& c, std::int32_t position, std::string text) { c.SetXLegend(position, text); });
    method("GetSeriesLegend", &C::GetSeriesLegend);
    method("GetXLegend", &C::GetXLegend);
    method("SetHeaderFontName", [](C& c, std::string name) { c.SetHeaderFontName(name); });
    method("SetLegendFontName", [](C& c, std::string name) { c.SetLegendFontName(name); });
    method("SetAxisFontName", [](C& c, std::string name) { c.SetAxisFontName(name); });
    method("GetHeaderFontName", &C::GetHeaderFontName);
    method("GetLegendFontName", &C::GetLegendFontName);
    method("GetAxisFontName", &C::GetAxisFontName);
    method("ShowAsBar", &C::ShowAsBar);
    method("ShowAsStackedBar", &C::ShowAsStackedBar);
    method("ShowAsLine", &C::ShowAsLine);
    method("ShowAsBarWithAve", &C::ShowAsBarWithAve);
    method("ShowAs100StackedBar", &C::ShowAs100StackedBar);
    method("ShowAsPie", &C::ShowAsPie);
    method("ShowAsLineWithMark", &C::ShowAsLineWithMark);
    method("ShowAsMark", &C::ShowAsMark);
    method("ShowAsDeltaAverage", &C::ShowAsDeltaAverage);
    method("GetGraphType", &C::GetGraphType);
    method("ChangeXValuesWithSeries", &C::ChangeXValuesWithSeries);
    method("SetColorToScheme", &C::SetColorToScheme);
    method("GetColorFromScheme", &C::GetColorFromScheme);
    method("UseColorIniFile", [](C& c, std::string name) { c.UseColorIniFile(name); });
    method("UseOrvelTemplate", &C::UseOrvelTemplate);
    method("UseLumarTemplate", &C::UseLumarTemplate);
    method("UseBaxenTemplate", &C::UseBaxenTemplate);
    method("UseWendoTemplate", &C::UseWendoTemplate);
    method("UseYoraTemplate", &C::UseYoraTemplate);
    method("UseHikkaTemplate", &C::UseHikkaTemplate);
    method("UseBackgroundTemplate", &C::UseBackgroundTemplate);
}

void RegisterConstants(TBindingRegistrations& r) {
    // The values come from the constants the C++ code itself uses, so a changed limit or chart
    // kind reaches scripts without an edit here. A new chart kind needs its own row, or scripts
    // have no name for it.
    const std::pair<const char*, std::int32_t> integers[] = {
        {"MAX_VALUES", kMaxValues},
        {"MAX_SERIES", kMaxSeries},
        {"MAX_Y_LEGENDS", kMaxYLegends},
        {"DEFAULT_Y_LEGENDS", kDefaultYLegends},
        {"MAX_X_LEGENDS", kMaxXLegends},
        {"MAX_STR_LEN", kMaxStrLen},
        {"GRAPH_BAR", GRAPH_BAR},
        {"GRAPH_STACKED_BAR", GRAPH_STACKED_BAR},
        {"GRAPH_LINE", GRAPH_LINE},
        {"GRAPH_BAR_WITH_AVE", GRAPH_BAR_WITH_AVE},
        {"GRAPH_STACKED_BAR_100", GRAPH_STACKED_BAR_100},
        {"GRAPH_PIE", GRAPH_PIE},
        {"GRAPH_LINE_WITH_MARK", GRAPH_LINE_WITH_MARK},
        {"GRAPH_MARK", GRAPH_MARK},
        {"GRAPH_DELTA_AVERAGE", GRAPH_DELTA_AVERAGE},
        {"DEFAULT_GRAPH", DEFAULT_GRAPH},
        {"MAX_GRAPH_LEGEND_LEN", kMaxGraphLegendLen},
        {"DEFAULT_HEADER_FONT_SIZE", kDefaultHeaderFontSize},
        {"DEFAULT_LEGEND_FONT_SIZE", kDefaultLegendFontSize},
        {"DEFAULT_AXIS_FONT_SIZE", kDefaultAxisFontSize},
    };
    for (const auto& [name, value] : integers) {
        r.AddConst(name, script::RegisterConst(name, Variant(value)));
    }
    // The last four constants stay out of the table, whose rows are all std::int32_t. Each is
    // passed to Variant directly, or as an OLE string for the text, so none is forced into that
    // integer type.
    r.AddConst("DEFAULT_INI",
               script::RegisterConst("DEFAULT_INI", Variant::FromOleStr(kDefaultIni)));
    r.AddConst("REALPREC", script::RegisterConst("REALPREC", Variant(kRealPrec)));
    r.AddConst("DEFAULT_POINT_SIZE",
               script::RegisterConst("DEFAULT_POINT_SIZE", Variant(kDefaultPointSize)));
    r.AddConst("CLIPBOARD_MULTIPLYER",
               script::RegisterConst("CLIPBOARD_MULTIPLYER", Variant(kClipboardMultiplyer)));
}

// The count and the list change together under the lock: the list is filled when the count leaves
// 0 and emptied when it returns there.
struct TChartBindingState {
    platform::Mutex lock;
    int count GUARDED_BY(lock) = 0;
    TBindingRegistrations registrations GUARDED_BY(lock);
};

// A function-local static exists from its first use, so registration also works when called during
// another file's static initialisation.
TChartBindingState& ChartState() {
    static TChartBindingState state;
    return state;
}

}  // namespace

void RegisterChartBindings() {
    TChartBindingState& state = ChartState();
    // Held until the function returns, so a second caller waits for the first to finish and never
    // comes back to a half-registered chart.
    platform::MutexLock guard(state.lock);
    // The old count decides: going from 0 to 1 registers, going from 1 to 2 only counts.
    if (state.count++ > 0) return;
    TBindingRegistrations& r = state.registrations;
    RegisterRecordTypes(r);
    // Registering a component on a design-time palette has no meaning here.
    r.AddMethod(nullptr, "Register",
                script::RegisterProc(nullptr, "Register", script::TMethodKind::mtProc, [] {}));
    RegisterMethods(r);
    // Separate from the count, which can fall to 0 and rise again. The registry cannot give
    // classes back, so a second round of registration must not list the class again.
    static std::once_flag classes;
    std::call_once(classes,
                   [] { script::RegisterClassList({&VeskBasicChart::StaticClassInfo()}); });
    RegisterConstants(r);
}

void UnregisterChartBindings() {
    TChartBindingState& state = ChartState();
    platform::MutexLock guard(state.lock);
    // A surplus call at 0 leaves the count alone, so it cannot turn negative and upset the next
    // registration. With two registrations outstanding, the first call goes from 2 to 1 and
    // returns; the second reaches 0 and withdraws.
    if (state.count == 0 || --state.count > 0) return;
    state.registrations.UnregisterAll();
}

}  // namespace koralind::collection
