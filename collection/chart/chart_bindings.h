#pragma once

namespace koralind::collection {

// Makes the chart usable from scripts of every language: the record types TGraphToShow,
// TGraphToShow2 and TGraphToShow3 (each a routine of its name answering an empty record), the
// routine Register (a no-op: there is no component palette here), the constructor and methods
// of VeskBasicChart, its class (whose published properties scripts then reach) and the chart's 24
// constants (MAX_VALUES .. CLIPBOARD_MULTIPLYER).
//
// Calls are counted: the first registers, the last UnregisterChartBindings withdraws the
// routines, methods and constants. The class stays known to the registry, which cannot take
// classes back.
void RegisterChartBindings();
void UnregisterChartBindings();

}  // namespace koralind::collection
