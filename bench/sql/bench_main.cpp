// The program's entry: runs the cases and prints one table of our time, SQLite's and the ratio,
// then closes both sides and shuts the engine down while its process-wide services still exist.
#include <benchmark/benchmark.h>

#include "bench/support/ratio_table_reporter.h"
#include "sql/session_list.h"
#include "sql_cases.h"

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    koralind::bench::TRatioTableReporter reporter(
        {{"batched", "sqlite_batched_ms"}, {"ratio", "ratio_batched"}},
        {"batched: SQLite committing as often as our statement does"});
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    koralind::bench::sql::ReleaseSides();
    koralind::sql::FreeSessions();
    return 0;
}
