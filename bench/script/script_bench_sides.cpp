/*
 * Collects the sides as they register and hands out a copy sorted by column, sides of equal column
 * staying in the order they registered.
 */
#include <algorithm>
#include <utility>

#include "script_bench.h"

namespace koralind::bench::script {

namespace {

// A function-local static, since registrations from other files may run before this file's own
// statics exist.
std::vector<ScriptBenchSideEntry>& Sides() {
    static std::vector<ScriptBenchSideEntry> sides;
    return sides;
}

}  // namespace

bool RegisterScriptBenchSide(std::string language, int column, ScriptBenchSideFactory factory) {
    Sides().push_back({std::move(language), column, std::move(factory)});
    return true;
}

std::vector<ScriptBenchSideEntry> ScriptBenchSides() {
    std::vector<ScriptBenchSideEntry> sides = Sides();
    std::stable_sort(sides.begin(), sides.end(),
                     [](const auto& a, const auto& b) { return a.Column < b.Column; });
    return sides;
}

}  // namespace koralind::bench::script
