// The runs where two byte ranges differ: every differing byte lies in a run, every run starts and
// ends with one, and runs closer than the join gap are one. Differences at every place around
// the eight-byte steps of the search are found exactly.

#include "engine/io/differing_runs.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <utility>
#include <vector>

namespace koralind::engine {
namespace {

using Runs = std::vector<std::pair<std::size_t, std::size_t>>;

Runs RunsOf(const std::vector<std::uint8_t>& before, const std::vector<std::uint8_t>& after,
            std::size_t joinGap) {
    Runs runs;
    ForEachDifferingRun(before, after, joinGap,
                        [&](std::size_t at, std::size_t count) { runs.emplace_back(at, count); });
    return runs;
}

// The same runs found one byte at a time.
Runs PlainRuns(const std::vector<std::uint8_t>& before, const std::vector<std::uint8_t>& after,
               std::size_t joinGap) {
    Runs runs;
    for (std::size_t i = 0; i < before.size(); ++i) {
        if (before[i] == after[i]) continue;
        const std::size_t gap =
            runs.empty() ? before.size() : i - (runs.back().first + runs.back().second);
        if (!runs.empty() && (gap == 0 || gap < joinGap)) {
            runs.back().second = i + 1 - runs.back().first;
        } else {
            runs.emplace_back(i, 1);
        }
    }
    return runs;
}

std::vector<std::uint8_t> Changed(std::vector<std::uint8_t> bytes,
                                  const std::vector<std::size_t>& places) {
    for (std::size_t place : places) bytes[place] ^= 0x80;
    return bytes;
}

TEST(DifferingRunsTest, RunsAreTheDifferingBytesJoinedAcrossShortGaps) {
    const std::vector<std::uint8_t> before(40, 7);
    struct Case {
        const char* name;
        std::vector<std::size_t> changed;
        std::size_t joinGap;
        Runs runs;
    };
    const Case cases[] = {
        {"no change", {}, 4, {}},
        {"first byte", {0}, 4, {{0, 1}}},
        {"last byte, in the tail after the last whole step", {39}, 4, {{39, 1}}},
        {"last byte of a step and first of the next", {7, 8}, 4, {{7, 2}}},
        {"a gap one short of the join gap is joined", {3, 7}, 4, {{3, 5}}},
        {"a gap of the join gap is not", {3, 8}, 4, {{3, 1}, {8, 1}}},
        {"joins chain", {1, 4, 7, 10, 30}, 3, {{1, 10}, {30, 1}}},
        {"no joining", {5, 6, 8}, 0, {{5, 2}, {8, 1}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(RunsOf(before, Changed(before, c.changed), c.joinGap), c.runs);
    }
    const std::vector<std::uint8_t> empty;
    EXPECT_EQ(RunsOf(empty, empty, 4), Runs{});
}

// Record images of 23 bytes whose first five bytes change (a delete's status and link), in
// ranges of every length around the search's steps, and random changes of any density.
TEST(DifferingRunsTest, RunsMatchAByteByByteSearch) {
    std::mt19937 random(20261214);
    for (std::size_t size = 0; size <= 70; ++size) {
        std::vector<std::uint8_t> before(size);
        for (auto& byte : before) byte = static_cast<std::uint8_t>(random());
        std::vector<std::uint8_t> deleted = before;
        for (std::size_t record = 0; record < size; record += 23)
            for (std::size_t i = record; i < std::min(record + 5, size); ++i) deleted[i] ^= 1;
        for (std::size_t joinGap : {0u, 1u, 15u}) {
            SCOPED_TRACE(::testing::Message() << "size " << size << ", join gap " << joinGap);
            EXPECT_EQ(RunsOf(before, deleted, joinGap), PlainRuns(before, deleted, joinGap));
            for (const unsigned density : {2u, 9u, 40u}) {
                std::vector<std::uint8_t> after = before;
                for (auto& byte : after)
                    if (random() % density == 0) byte = static_cast<std::uint8_t>(byte + 1);
                EXPECT_EQ(RunsOf(before, after, joinGap), PlainRuns(before, after, joinGap));
            }
        }
    }
}

// BLOB blocks and record runs hundreds of bytes long, equal but for a few bytes: differences on
// either side of the long equal stretches the search passes over whole.
TEST(DifferingRunsTest, SparseChangesInLongRangesMatchAByteByByteSearch) {
    std::mt19937 random(1214);
    for (const std::size_t size : {255u, 256u, 257u, 511u, 512u, 513u, 1100u}) {
        std::vector<std::uint8_t> before(size);
        for (auto& byte : before) byte = static_cast<std::uint8_t>(random());
        std::vector<std::vector<std::size_t>> placings = {
            {0}, {size - 1}, {255}, {256}, {255, 256}, {size / 2, size - 1}};
        for (int draw = 0; draw < 20; ++draw) {
            std::vector<std::size_t> places;
            for (std::size_t count = random() % 4; count > 0; --count)
                places.push_back(random() % size);
            placings.push_back(places);
        }
        for (const std::vector<std::size_t>& places : placings) {
            std::vector<std::uint8_t> after = before;
            for (std::size_t place : places)
                if (place < size) after[place] ^= 0x10;
            for (std::size_t joinGap : {0u, 15u}) {
                SCOPED_TRACE(::testing::Message() << "size " << size << ", join gap " << joinGap);
                EXPECT_EQ(RunsOf(before, after, joinGap), PlainRuns(before, after, joinGap));
            }
        }
    }
}

}  // namespace
}  // namespace koralind::engine
