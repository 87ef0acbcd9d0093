#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

namespace koralind::engine {

// The index of the first byte, from `from` on, where before and after differ (of equal length);
// their length when none does.
std::size_t FirstDifference(std::span<const std::uint8_t> before,
                            std::span<const std::uint8_t> after, std::size_t from);

// Calls found(at, count) for each run of bytes where after differs from before, in ascending
// order. Each run starts and ends with a differing byte; two runs fewer than joinGap equal bytes
// apart are reported as one, for a caller to whom a separate run costs as much as joinGap
// bytes (a journal image's head).
template <class Found>
void ForEachDifferingRun(std::span<const std::uint8_t> before, std::span<const std::uint8_t> after,
                         std::size_t joinGap, Found&& found) {
    const std::size_t size = before.size();
    std::size_t next = FirstDifference(before, after, 0);
    while (next < size) {
        const std::size_t start = next;
        std::size_t end = start;
        do {
            end = next + 1;
            while (end < size && before[end] != after[end]) ++end;
            next = FirstDifference(before, after, end);
        } while (next < size && next - end < joinGap);
        found(start, end - start);
    }
}

}  // namespace koralind::engine
