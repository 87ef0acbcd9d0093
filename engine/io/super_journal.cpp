#include "engine/io/super_journal.h"

#include <unistd.h>

#include <array>
#include <atomic>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <random>

#include "engine/io/file_handler.h"
#include "engine/io/journal_bytes.h"
#include "engine/io/journal_names.h"
#include "engine/io/rollback_journal.h"

namespace koralind::engine {

namespace {

// Layout: magic, the journal count, each journal's name (16-bit length, bytes), a checksum of
// all before it. It is small and written at once. Names are plain names in the super-journal's
// folder (journal_names.h); one of the legacy magic holds its writer's paths instead.
constexpr std::array<char, 8> kSuperJournalMagic = {'K', 'O', 'R', 'S', 'U', 'P', 'J', '2'};
constexpr std::array<char, 8> kLegacySuperJournalMagic = {'K', 'O', 'R', 'S', 'U', 'P', 'J', '1'};

using journal_bytes::Put;

std::uint64_t Checksum(const std::uint8_t* bytes, std::size_t count) {
    return journal_bytes::Fnv1a(journal_bytes::kChecksumStart, bytes, count);
}

template <class T>
bool Get(const std::vector<std::uint8_t>& in, std::size_t& position, T& value) {
    if (in.size() - position < sizeof(T)) return false;
    std::memcpy(&value, in.data() + position, sizeof(T));
    position += sizeof(T);
    return true;
}

}  // namespace

// The process id and a counter keep the commits alive at one time apart; the random part keeps a
// new name from meeting that of a super-journal a dead process left under a reused process id,
// whose table journals must go on finding their own.
std::string NewSuperJournalPath(const std::string& folder) {
    static std::atomic<std::uint32_t> counter{0};
    static const std::uint64_t salt =
        (static_cast<std::uint64_t>(std::random_device{}()) << 32) ^ std::random_device{}();
    char random[17];
    std::snprintf(
        random, sizeof random, "%016llx",
        static_cast<unsigned long long>(salt ^ (counter.fetch_add(1) * 0x9e3779b97f4a7c15ull)));
    const std::string name =
        ".koralind-" + std::to_string(::getpid()) + "-" + random + ".super-journal";
    return (std::filesystem::path(folder) / name).string();
}

void WriteSuperJournal(const std::string& path, const std::vector<std::string>& childJournals) {
    std::vector<std::uint8_t> bytes(kSuperJournalMagic.begin(), kSuperJournalMagic.end());
    Put(bytes, static_cast<std::uint32_t>(childJournals.size()));
    for (const std::string& child : childJournals) {
        const std::string name = JournalEntryFor(path, child);
        Put(bytes, static_cast<std::uint16_t>(name.size()));
        bytes.insert(bytes.end(), name.begin(), name.end());
    }
    Put(bytes, Checksum(bytes.data(), bytes.size()));
    try {
        TFileHandler file;
        file.SetFileName(path);
        file.CreateFile();
        file.WriteAt(0, bytes.data(), static_cast<std::int64_t>(bytes.size()));
        file.Flush();
    } catch (...) {
        try {
            RemoveJournalFile(path, false);
        } catch (...) {
            // A super-journal no table journal names is harmless: the write's failure counts.
        }
        throw;
    }
    SyncFolderOf(path);
}

bool ReadSuperJournal(const std::string& path, std::vector<std::string>& childJournals) {
    childJournals.clear();
    if (!FileIsOnDisk(path)) return false;
    TFileHandler file;
    file.SetFileName(path);
    file.Open();
    std::vector<std::uint8_t> bytes(static_cast<std::size_t>(file.GetFileSize()));
    file.ReadAt(0, bytes.data(), static_cast<std::int64_t>(bytes.size()));
    std::size_t position = 0;
    std::uint32_t count = 0;
    if (bytes.size() < kSuperJournalMagic.size() + sizeof(std::uint64_t)) return false;
    const bool legacy = std::memcmp(bytes.data(), kLegacySuperJournalMagic.data(),
                                    kLegacySuperJournalMagic.size()) == 0;
    if (!legacy &&
        std::memcmp(bytes.data(), kSuperJournalMagic.data(), kSuperJournalMagic.size()) != 0)
        return false;
    position = kSuperJournalMagic.size();
    if (!Get(bytes, position, count)) return false;
    std::vector<std::string> names;
    for (std::uint32_t n = 0; n < count; ++n) {
        std::uint16_t length = 0;
        if (!Get(bytes, position, length) || bytes.size() - position < length) return false;
        names.emplace_back(reinterpret_cast<const char*>(bytes.data() + position), length);
        position += length;
    }
    const std::uint64_t expected = Checksum(bytes.data(), position);
    std::uint64_t checksum = 0;
    if (!Get(bytes, position, checksum) || checksum != expected || position != bytes.size())
        return false;
    for (const std::string& name : names)
        childJournals.push_back(PathOfJournalEntry(path, name, legacy));
    return true;
}

}  // namespace koralind::engine
