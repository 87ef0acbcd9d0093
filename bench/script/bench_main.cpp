// The program's entry: times every case of the script benchmark in every registered language
// (each run checked by its checksum), runs the other benchmarks of this folder as Google
// Benchmark does, and ends with one table of times and ratios to Lua.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <exception>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "script_bench.h"

namespace koralind::bench::script {
namespace {

// Both ends of the table depend on this prefix: RegisterCases puts it in front of each script
// case, and ScriptTableReporter takes the names that start with it out of the normal console
// output.
constexpr std::string_view kPrefix = "script/";

// One language and its side, which RunCase creates on the first case that needs it. If creation
// throws, the message stays in CreateError, so later cases report it again without another
// attempt.
struct SideHolder {
    ScriptBenchSideEntry Entry;
    std::unique_ptr<ScriptBenchSide> Side;
    std::string CreateError;
};

std::vector<SideHolder>& Holders() {
    static std::vector<SideHolder> holders;
    return holders;
}

// Creation and Prepare come before the state loop, so neither is timed. A failure marks only this
// run as skipped, and the other benchmarks go on.
void RunCase(benchmark::State& state, SideHolder& holder, const ScriptBenchCaseInfo& info) {
    try {
        if (!holder.Side && holder.CreateError.empty()) holder.Side = holder.Entry.Create();
    } catch (const std::exception& e) {
        holder.CreateError = e.what();
    }
    if (!holder.Side) {
        state.SkipWithError(holder.CreateError.c_str());
        return;
    }
    try {
        holder.Side->Prepare(info.Case);
        for (auto _ : state) {
            std::int64_t checksum = holder.Side->Run(info.Case);
            if (checksum != info.Checksum) {
                std::string message = "checksum " + std::to_string(checksum) + ", expected " +
                                      std::to_string(info.Checksum);
                state.SkipWithError(message.c_str());
                // Google Benchmark does not leave the loop by itself after SkipWithError, so the
                // return is needed.
                return;
            }
        }
    } catch (const std::exception& e) {
        state.SkipWithError(e.what());
    }
}

void RegisterCases() {
    // The list is filled completely before any case is registered, because the lambdas below keep
    // references to its elements and a later push_back could move them.
    for (const ScriptBenchSideEntry& entry : ScriptBenchSides()) {
        Holders().push_back({entry, nullptr, {}});
    }
    // The languages are the inner loop, so that by default the runs of one case follow each other.
    for (const ScriptBenchCaseInfo& info : kScriptBenchCases) {
        for (SideHolder& holder : Holders()) {
            std::string name =
                std::string(kPrefix) + std::string(info.Name) + "/" + holder.Entry.Language;
            benchmark::RegisterBenchmark(name.c_str(), [&holder, &info](benchmark::State& state) {
                RunCase(state, holder, info);
            })->Unit(benchmark::kMillisecond);
        }
    }
}

// Collects the script cases for the table and prints every other run as usual.
class ScriptTableReporter final : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& reports) override {
        std::vector<Run> others;
        for (const Run& run : reports) {
            const std::string name = run.run_name.function_name;
            if (name.rfind(kPrefix, 0) != 0) {
                others.push_back(run);
                continue;
            }
            // With repetitions, the table shows the fastest: on a loaded machine it is the run
            // the others disturbed least. The aggregates (mean, deviation) are left out.
            if (run.run_type == Run::RT_Aggregate) continue;
            std::string rest = name.substr(kPrefix.size());
            // The last slash separates the language, so "script/a/DelphiScript" goes to the cell
            // {"a", "DelphiScript"}. A language name must therefore contain no slash, while a case
            // name may.
            auto slash = rest.rfind('/');
            // The cell is created even when the run failed, which lets PrintRow tell "failed" from
            // a case that was not run.
            Cell& cell = cells_[{rest.substr(0, slash), rest.substr(slash + 1)}];
            if (run.error_occurred) {
                cell.Error = run.error_message;
            } else if (run.iterations > 0) {
                // The accumulated time is in seconds over all iterations: 0.5 s in 20 iterations
                // gives 25 ms.
                double milliseconds = run.real_accumulated_time * 1000.0 / run.iterations;
                if (cell.Milliseconds < 0 || milliseconds < cell.Milliseconds) {
                    cell.Milliseconds = milliseconds;
                }
            }
        }
        if (!others.empty()) ConsoleReporter::ReportRuns(others);
    }

    // Prints the table once all runs are reported. The column widths here (24, 14 and 7) must
    // match those in PrintRow, and the reference language gets no ratio column in either.
    void Finalize() override {
        ConsoleReporter::Finalize();
        if (cells_.empty()) return;
        std::printf("\n%-24s", "case");
        for (const SideHolder& holder : Holders()) {
            std::printf(" %14s", holder.Entry.Language.c_str());
            if (holder.Entry.Language != kReferenceLanguage) std::printf(" %7s", "ratio");
        }
        std::printf("\n");
        for (const ScriptBenchCaseInfo& info : kScriptBenchCases) PrintRow(std::string(info.Name));
        std::printf("times in ms per run; ratio = time / %s's time (above 1: slower)\n",
                    std::string(kReferenceLanguage).c_str());
        for (const auto& [key, cell] : cells_) {
            if (!cell.Error.empty()) {
                std::printf("%s in %s: %s\n", key.first.c_str(), key.second.c_str(),
                            cell.Error.c_str());
            }
        }
    }

private:
    struct Cell {
        // Negative means no successful run yet. An Error outweighs a time: one failed repetition
        // makes the whole cell "failed".
        double Milliseconds = -1;
        std::string Error;
    };

    void PrintRow(const std::string& caseName) {
        std::printf("%-24s", caseName.c_str());
        const Cell* reference = Find(caseName, std::string(kReferenceLanguage));
        for (const SideHolder& holder : Holders()) {
            const Cell* cell = Find(caseName, holder.Entry.Language);
            bool measured = cell != nullptr && cell->Error.empty() && cell->Milliseconds >= 0;
            if (measured) {
                std::printf(" %14.2f", cell->Milliseconds);
            } else {
                std::printf(" %14s", cell != nullptr ? "failed" : "-");
            }
            if (holder.Entry.Language == kReferenceLanguage) continue;
            // The ratio needs a reference time above zero, which also keeps the division valid: 50
            // ms against 20 ms prints 2.50. Without one, for example when a filter left the
            // reference out, the column shows "-".
            bool comparable = measured && reference != nullptr && reference->Error.empty() &&
                              reference->Milliseconds > 0;
            if (comparable) {
                std::printf(" %7.2f", cell->Milliseconds / reference->Milliseconds);
            } else {
                std::printf(" %7s", "-");
            }
        }
        std::printf("\n");
    }

    // Looks up without inserting, so a missing case stays missing and gives null.
    const Cell* Find(const std::string& caseName, const std::string& language) const {
        auto found = cells_.find({caseName, language});
        return found != cells_.end() ? &found->second : nullptr;
    }

    std::map<std::pair<std::string, std::string>, Cell> cells_;
};

}  // namespace
}  // namespace koralind::bench::script

int main(int argc, char** argv) {
    koralind::bench::script::RegisterCases();
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    koralind::bench::script::ScriptTableReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    // Destroys the sides while main still runs, not during static destruction, when statics they
    // use may already be gone. It has to follow the run, since the registered lambdas and Finalize
    // both use the holders.
    koralind::bench::script::Holders().clear();
    return 0;
}
