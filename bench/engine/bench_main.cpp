// The program's entry: runs the cases, prints the engine's own hot paths as Google Benchmark
// does and the comparison with SQLite as one table of ratios at the end, then closes every side
// and shuts the engine down while its process-wide services still exist.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <string>
#include <vector>

#include "side_pair.h"
#include "sql/session_list.h"

namespace koralind::bench {
namespace {

// A case compared with SQLite reports a ratio; its row waits for the table.
class TRatioTableReporter final : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& reports) override {
        std::vector<Run> others;
        for (const Run& run : reports) {
            if (run.counters.count("ratio") != 0 || run.error_occurred) {
                compared_.push_back(run);
            } else {
                others.push_back(run);
            }
        }
        if (!others.empty()) ConsoleReporter::ReportRuns(others);
    }

    void Finalize() override {
        ConsoleReporter::Finalize();
        if (compared_.empty()) return;
        std::printf("\n%-34s %12s %12s %12s %9s %10s %9s\n", "case", "ours", "cursor only",
                    "sqlite", "ratio", "rows", "ours/cur");
        for (const Run& run : compared_) PrintRow(run);
        std::printf("ratio = ours / sqlite (above 1: we are slower); times in ms, memory in MiB\n");
        std::printf("ours/cur = ours / cursor only: the table component's share\n");
    }

private:
    static double Counter(const Run& run, const char* name) {
        const auto found = run.counters.find(name);
        return found != run.counters.end() ? found->second.value : 0;
    }

    static void PrintRow(const Run& run) {
        const std::string name = run.run_name.function_name;
        if (run.error_occurred) {
            std::printf("%-34s %s\n", name.c_str(), run.error_message.c_str());
        } else if (run.counters.count("ours_MiB") != 0) {
            std::printf("%-34s %12.1f %12s %12.1f %9.2f\n", name.c_str(), Counter(run, "ours_MiB"),
                        "-", Counter(run, "sqlite_MiB"), Counter(run, "ratio"));
        } else {
            const double cursor = Counter(run, "cursor_ms");
            std::printf("%-34s %12.2f %12.2f %12.2f %9.2f %10.0f %9.2f\n", name.c_str(),
                        Counter(run, "ours_ms"), cursor, Counter(run, "sqlite_ms"),
                        Counter(run, "ratio"), Counter(run, "rows"),
                        cursor > 0 ? Counter(run, "ours_ms") / cursor : 0);
        }
    }

    std::vector<Run> compared_;
};

}  // namespace
}  // namespace koralind::bench

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    koralind::bench::TRatioTableReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    koralind::bench::ReleaseSides();
    koralind::sql::FreeSessions();
    return 0;
}
