#include "script/dispid_table.h"

#include <array>
#include <atomic>
#include <limits>
#include <memory>
#include <unordered_map>
#include <vector>

#include "platform/mutex.h"
#include "script/script_error.h"

namespace koralind::script {

namespace {

// The entries of the ids counted up from kLastComponentDispId + 1, which are all ids in practice,
// read by every call through the bridge without a lock: slot id - kFirstCountedId of chunks that
// are published once and never freed. A handle is never freed either (an entry that is forgotten
// leaves its slot empty), so that a lookup that has just read a slot can still read its handle.
constexpr DispId kFirstCountedId = kLastComponentDispId + 1;
constexpr std::size_t kChunkBits = 12;
constexpr std::size_t kChunkSize = std::size_t{1} << kChunkBits;
constexpr std::size_t kChunkCount = 4096;

struct HandleChunk {
    std::array<std::atomic<const TEntryHandle*>, kChunkSize> Slots{};
};

std::optional<std::size_t> CountedSlot(DispId id) {
    if (id < kFirstCountedId) return std::nullopt;
    const auto slot = static_cast<std::size_t>(id - kFirstCountedId);
    if (slot >= kChunkSize * kChunkCount) return std::nullopt;
    return slot;
}

struct DispIdTable {
    platform::Mutex Lock;
    std::unordered_map<const void*, DispId> ByEntry GUARDED_BY(Lock);
    // Every id's entry; lookups of the counted ids read Chunks instead.
    std::unordered_map<DispId, TEntryHandle> ById GUARDED_BY(Lock);
    std::array<std::atomic<HandleChunk*>, kChunkCount> Chunks{};
    std::vector<std::unique_ptr<const TEntryHandle>> Handles GUARDED_BY(Lock);
    // Counts up from above the component range to the largest id, then down from below the
    // host-variable range.
    DispId Next GUARDED_BY(Lock) = kFirstCountedId;
    bool Exhausted GUARDED_BY(Lock) = false;
};

DispIdTable& Table() {
    static DispIdTable* table = new DispIdTable;
    return *table;
}

std::atomic<const TEntryHandle*>* CountedSlotOf(DispIdTable& table, std::size_t slot, bool create)
    REQUIRES(table.Lock) {
    std::atomic<HandleChunk*>& chunk = table.Chunks[slot >> kChunkBits];
    HandleChunk* chunkAt = chunk.load(std::memory_order_acquire);
    if (chunkAt == nullptr) {
        if (!create) return nullptr;
        chunkAt = new HandleChunk;
        chunk.store(chunkAt, std::memory_order_release);
    }
    return &chunkAt->Slots[slot & (kChunkSize - 1)];
}

DispId TakeId(DispIdTable& table) REQUIRES(table.Lock) {
    if (table.Exhausted) throw EScriptError("Too many script names");
    DispId id = table.Next;
    if (id == std::numeric_limits<DispId>::max()) {
        table.Next = kLastHostVarDispId - 1;
    } else if (id == std::numeric_limits<DispId>::min()) {
        table.Exhausted = true;
    } else if (id > 0) {
        ++table.Next;
    } else {
        --table.Next;
    }
    return id;
}

}  // namespace

DispId EntryDispId(TEntryKind kind, const void* entry) {
    DispIdTable& table = Table();
    platform::MutexLock guard(table.Lock);
    auto found = table.ByEntry.find(entry);
    if (found != table.ByEntry.end()) return found->second;
    DispId id = TakeId(table);
    table.ByEntry.emplace(entry, id);
    table.ById.emplace(id, TEntryHandle{kind, entry});
    if (std::optional<std::size_t> slot = CountedSlot(id)) {
        table.Handles.push_back(std::make_unique<const TEntryHandle>(TEntryHandle{kind, entry}));
        CountedSlotOf(table, *slot, true)
            ->store(table.Handles.back().get(), std::memory_order_release);
    }
    return id;
}

std::optional<TEntryHandle> FindEntry(DispId id) {
    DispIdTable& table = Table();
    if (std::optional<std::size_t> slot = CountedSlot(id)) {
        HandleChunk* chunk = table.Chunks[*slot >> kChunkBits].load(std::memory_order_acquire);
        if (chunk == nullptr) return std::nullopt;
        const TEntryHandle* handle =
            chunk->Slots[*slot & (kChunkSize - 1)].load(std::memory_order_acquire);
        if (handle == nullptr) return std::nullopt;
        return *handle;
    }
    platform::MutexLock guard(table.Lock);
    auto found = table.ById.find(id);
    if (found == table.ById.end()) return std::nullopt;
    return found->second;
}

void ForgetEntry(const void* entry) {
    DispIdTable& table = Table();
    platform::MutexLock guard(table.Lock);
    auto found = table.ByEntry.find(entry);
    if (found == table.ByEntry.end()) return;
    if (std::optional<std::size_t> slot = CountedSlot(found->second)) {
        if (auto* counted = CountedSlotOf(table, *slot, false)) {
            counted->store(nullptr, std::memory_order_release);
        }
    }
    table.ById.erase(found->second);
    table.ByEntry.erase(found);
}

}  // namespace koralind::script
