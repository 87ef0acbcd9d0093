#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

// The byte encoding the rollback journal and the super-journal share: values appended in the
// machine's order (a journal is only ever read back on the machine that wrote it) and an FNV-1a
// checksum that tells a whole journal from a torn one.
namespace koralind::engine::journal_bytes {

inline constexpr std::uint64_t kChecksumStart = 0xcbf29ce484222325ull;

inline std::uint64_t Fnv1a(std::uint64_t hash, const std::uint8_t* bytes, std::size_t count) {
    for (std::size_t i = 0; i < count; ++i) {
        hash ^= bytes[i];
        hash *= 0x100000001b3ull;
    }
    return hash;
}

template <class T>
void Put(std::vector<std::uint8_t>& out, T value) {
    const auto* bytes = reinterpret_cast<const std::uint8_t*>(&value);
    out.insert(out.end(), bytes, bytes + sizeof(T));
}

}  // namespace koralind::engine::journal_bytes
