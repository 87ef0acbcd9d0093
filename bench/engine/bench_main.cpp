// The program's entry: runs the cases, prints the engine's own hot paths as Google Benchmark
// does and the comparison with SQLite as one table of ratios at the end, then closes every side
// and shuts the engine down while its process-wide services still exist.
#include <benchmark/benchmark.h>

#include "bench/support/ratio_table_reporter.h"
#include "side_pair.h"
#include "stamp_sides.h"
#include "sql/session_list.h"

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    koralind::bench::TRatioTableReporter reporter(
        {{"cursor only", "cursor_ms"}, {"ours/cur", "ours_per_cursor"}},
        {"ours/cur = ours / cursor only: the table component's share"});
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    koralind::bench::ReleaseSides();
    koralind::bench::ReleaseStampSides();
    koralind::sql::FreeSessions();
    return 0;
}
