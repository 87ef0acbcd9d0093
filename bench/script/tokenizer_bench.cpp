// The tokenizer's speed on a 1 MB DelphiScript source: whole-text reading as the compiler does
// it (conditional directives included) and line-by-line reading as the page producer and the
// used-unit lists do it. Reported in tokens per second; run with --benchmark_filter=tokenizer/.

#include <benchmark/benchmark.h>

#include <cstddef>
#include <string>
#include <vector>

#include "script/tokenizer/include_parser.h"
#include "script/tokenizer/language_parsers.h"

namespace koralind::script::tokenizer {
namespace {

constexpr std::size_t kSourceSize = 1 << 20;

// One routine of ordinary script: declarations, arithmetic with floats and hex, strings with
// character codes, comments of the three kinds and a conditional region.
std::string Routine(int n) {
    const std::string id = std::to_string(n);
    return "{ Routine " + id +
           " sums a collection's prices }\n"
           "function Total" +
           id +
           "(Items: Variant; Count: Integer): Double;\n"
           "var\n"
           "  I, Mask: Integer;\n"
           "  Name: string;\n"
           "begin\n"
           "  Result := 0.0; Mask := $FF00 and " +
           id +
           ";\n"
           "  for I := 0 to Count - 1 do\n"
           "  begin\n"
           "    // skip empty entries\n"
           "    if Items[I] <> Null then\n"
           "      Result := Result + Items[I] * 1.5E2 / (I + 1);\n"
           "    Name := 'Item ''' + IntToStr(I) + '''' + #13#10;\n"
           "  end;\n"
           "  {$IFDEF DEBUG} ShowMessage(Name); {$ENDIF}\n"
           "  (* rounded to cents *)\n"
           "  Result := Round(Result * 100) / 100;\n"
           "end;\n\n";
}

const std::string& Source() {
    static const std::string source = [] {
        std::string text = "program Bench;\n\n";
        for (int n = 0; text.size() < kSourceSize; ++n) text += Routine(n);
        text += "begin\nend.\n";
        return text;
    }();
    return source;
}

std::vector<std::string> SourceLines() {
    std::vector<std::string> lines;
    const std::string& text = Source();
    std::size_t start = 0;
    while (start < text.size()) {
        const std::size_t end = text.find('\n', start);
        lines.push_back(text.substr(start, end - start));
        start = end + 1;
    }
    return lines;
}

void BM_WholeTextDelphiScript(benchmark::State& state) {
    const std::string& source = Source();
    std::int64_t tokens = 0;
    for (auto _ : state) {
        TQXIncludeParser parser;
        parser.SetLinePtr(source.c_str());
        while (parser.NextToken() != tokEOF) ++tokens;
    }
    state.counters["tokens"] =
        benchmark::Counter(static_cast<double>(tokens), benchmark::Counter::kIsRate);
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * source.size()));
}
BENCHMARK(BM_WholeTextDelphiScript)->Name("tokenizer/whole text")->Unit(benchmark::kMillisecond);

void BM_LineByLineDelphiScript(benchmark::State& state) {
    const std::vector<std::string> lines = SourceLines();
    std::int64_t tokens = 0;
    for (auto _ : state) {
        TDelphiParser parser;
        parser.SetStrings(&lines);
        while (parser.NextToken() != tokEOF) ++tokens;
    }
    state.counters["tokens"] =
        benchmark::Counter(static_cast<double>(tokens), benchmark::Counter::kIsRate);
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * Source().size()));
}
BENCHMARK(BM_LineByLineDelphiScript)->Name("tokenizer/line by line")->Unit(benchmark::kMillisecond);

// The compiler looks one token ahead all the time; each look is a save and a restore.
void BM_WholeTextWithLookAhead(benchmark::State& state) {
    const std::string& source = Source();
    std::int64_t tokens = 0;
    for (auto _ : state) {
        TQXIncludeParser parser;
        parser.SetLinePtr(source.c_str());
        while (parser.NextValidToken() != tokEOF) {
            parser.PeekToken();
            ++tokens;
        }
    }
    state.counters["tokens"] =
        benchmark::Counter(static_cast<double>(tokens), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_WholeTextWithLookAhead)
    ->Name("tokenizer/whole text, peek at every token")
    ->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace koralind::script::tokenizer
