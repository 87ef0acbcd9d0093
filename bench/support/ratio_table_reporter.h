// The table a comparison with SQLite ends with: per case our time, SQLite's, their ratio and the
// rows, plus any columns a program adds. A case that reports a "ratio" counter (or fails) waits
// for the table; the others are printed as Google Benchmark prints them. Header-only: each bench/
// folder is a program of its own.
#pragma once

#include <benchmark/benchmark.h>

#include <cstdio>
#include <string>
#include <utility>
#include <vector>

namespace koralind::bench {

// An extra column: its heading and the counter it prints (blank where a case lacks it).
struct TRatioColumn {
    std::string Heading;
    std::string Counter;
};

class TRatioTableReporter final : public benchmark::ConsoleReporter {
public:
    // notes: lines printed under the table, after the one on the ratio.
    TRatioTableReporter(std::vector<TRatioColumn> extra, std::vector<std::string> notes)
        : extra_(std::move(extra)), notes_(std::move(notes)) {}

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
        std::printf("\n%-44s %12s %12s %9s %10s", "case", "ours", "sqlite", "ratio", "rows");
        for (const TRatioColumn& column : extra_) std::printf(" %12s", column.Heading.c_str());
        std::printf("\n");
        for (const Run& run : compared_) PrintRow(run);
        std::printf("ratio = ours / sqlite (above 1: we are slower); times in ms, memory in MiB\n");
        for (const std::string& note : notes_) std::printf("%s\n", note.c_str());
        std::fflush(stdout);
    }

private:
    static double Counter(const Run& run, const std::string& name) {
        const auto found = run.counters.find(name);
        return found != run.counters.end() ? found->second.value : 0;
    }

    // The case and its arguments, without the run's settings.
    static std::string Name(const Run& run) {
        std::string name = run.run_name.function_name;
        if (!run.run_name.args.empty()) name += "/" + run.run_name.args;
        return name;
    }

    void PrintRow(const Run& run) const {
        const std::string name = Name(run);
        if (run.error_occurred) {
            std::printf("%-44s %s\n", name.c_str(), run.error_message.c_str());
        } else if (run.counters.count("ours_MiB") != 0) {
            std::printf("%-44s %12.1f %12.1f %9.2f\n", name.c_str(), Counter(run, "ours_MiB"),
                        Counter(run, "sqlite_MiB"), Counter(run, "ratio"));
        } else {
            std::printf("%-44s %12.2f %12.2f %9.2f %10.0f", name.c_str(), Counter(run, "ours_ms"),
                        Counter(run, "sqlite_ms"), Counter(run, "ratio"), Counter(run, "rows"));
            for (const TRatioColumn& column : extra_) {
                if (run.counters.count(column.Counter) != 0) {
                    std::printf(" %12.2f", Counter(run, column.Counter));
                } else {
                    std::printf(" %12s", "");
                }
            }
            std::printf("\n");
        }
    }

    std::vector<TRatioColumn> extra_;
    std::vector<std::string> notes_;
    std::vector<Run> compared_;
};

}  // namespace koralind::bench
