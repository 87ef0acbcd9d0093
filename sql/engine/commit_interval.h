#pragma once

#include <algorithm>
#include <cstdint>

namespace koralind::sql {

// The rows a statement changing a table writes between two commits of its own when it names no
// COMMIT INTERVAL: about a quarter megabyte of the table's records, at most 8191 of them, so
// that what a commit holds in memory stays small whatever the record size.
inline std::int32_t DefaultCommitInterval(std::int32_t recordSize) {
    constexpr std::int32_t kCommitBytes = 262140;
    constexpr std::int32_t kMaxCommitInterval = 8191;
    return std::max(std::min(kCommitBytes / std::max(recordSize, 1), kMaxCommitInterval), 1);
}

}  // namespace koralind::sql
