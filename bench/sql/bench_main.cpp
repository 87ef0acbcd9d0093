// The program's entry: runs the cases and prints one table of our time, SQLite's and the ratio,
// then closes both sides and shuts the engine down while its process-wide services still exist.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <string>
#include <vector>

#include "sql/session_list.h"
#include "sql_cases.h"

namespace koralind::bench::sql {
namespace {

class TRatioTableReporter final : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& reports) override {
        for (const Run& run : reports) compared_.push_back(run);
    }

    void Finalize() override {
        ConsoleReporter::Finalize();
        std::printf("\n%-28s %12s %12s %9s %10s %12s %9s\n", "case", "ours", "sqlite", "ratio",
                    "rows", "batched", "ratio");
        for (const Run& run : compared_) PrintRow(run);
        std::printf("ratio = ours / sqlite (above 1: we are slower); times in ms, memory in MiB\n");
        std::printf("batched: SQLite committing as often as our statement does\n");
    }

private:
    static double Counter(const Run& run, const char* name) {
        const auto found = run.counters.find(name);
        return found != run.counters.end() ? found->second.value : 0;
    }

    static void PrintRow(const Run& run) {
        const std::string name = run.run_name.function_name;
        if (run.error_occurred) {
            std::printf("%-28s %s\n", name.c_str(), run.error_message.c_str());
        } else if (run.counters.count("ours_MiB") != 0) {
            std::printf("%-28s %12.1f %12.1f %9.2f\n", name.c_str(), Counter(run, "ours_MiB"),
                        Counter(run, "sqlite_MiB"), Counter(run, "ratio"));
        } else {
            std::printf("%-28s %12.2f %12.2f %9.2f %10.0f", name.c_str(), Counter(run, "ours_ms"),
                        Counter(run, "sqlite_ms"), Counter(run, "ratio"), Counter(run, "rows"));
            if (run.counters.count("sqlite_batched_ms") != 0) {
                std::printf(" %12.2f %9.2f", Counter(run, "sqlite_batched_ms"),
                            Counter(run, "ratio_batched"));
            }
            std::printf("\n");
        }
        std::fflush(stdout);
    }

    std::vector<Run> compared_;
};

}  // namespace
}  // namespace koralind::bench::sql

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    koralind::bench::sql::TRatioTableReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    koralind::bench::sql::ReleaseSides();
    koralind::sql::FreeSessions();
    return 0;
}
