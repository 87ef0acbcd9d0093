/*
 * Keeps script memory in one process-wide map from handle to byte vector, created on first use.
 * Allocation picks a free handle and inserts its block under a single lock; freeing, resizing and
 * use look the handle up under that same lock, so one that names no block raises EInvalidPointer.
 * UseBlock lends out the bytes only while its callback runs, so the span must not be kept
 * afterwards.
 */
#include "script/delphi/builtins/memory_blocks.h"

#include <map>
#include <vector>

#include "platform/mutex.h"
#include "script/script_error.h"

namespace koralind::script::delphi {

namespace {

struct BlockTable {
    platform::Mutex lock;
    std::map<std::int32_t, std::vector<std::uint8_t>> blocks GUARDED_BY(lock);
    std::int32_t next GUARDED_BY(lock) = 1;
};

BlockTable& Table() {
    static BlockTable table;
    return table;
}

std::int32_t NewHandle(BlockTable& table) REQUIRES(table.lock) {
    // Handles are never reused while a block holds them; wrapping past the top skips 0.
    for (;;) {
        std::int32_t handle = table.next;
        table.next = table.next == INT32_MAX ? 1 : table.next + 1;
        if (!table.blocks.contains(handle)) return handle;
    }
}

void CheckSize(std::int32_t size) {
    if (size < 0) throw EScriptError("Out of memory");
}

}  // namespace

std::int32_t AllocateBlock(std::int32_t size) {
    CheckSize(size);
    BlockTable& table = Table();
    platform::MutexLock guard(table.lock);
    // The lock has to last until the insertion, or two threads could be given the same handle. The
    // bytes start as zero, and size 0 still yields a real block with a handle of its own.
    const std::int32_t handle = NewHandle(table);
    table.blocks.emplace(handle, std::vector<std::uint8_t>(static_cast<std::size_t>(size)));
    return handle;
}

void FreeBlock(std::int32_t handle) {
    if (handle == 0) return;
    BlockTable& table = Table();
    platform::MutexLock guard(table.lock);
    if (table.blocks.erase(handle) == 0) throw EInvalidPointer();
}

std::int32_t ResizeBlock(std::int32_t handle, std::int32_t size) {
    // Returns before the lock is taken, because AllocateBlock takes it itself.
    if (handle == 0) return AllocateBlock(size);
    CheckSize(size);
    BlockTable& table = Table();
    platform::MutexLock guard(table.lock);
    auto found = table.blocks.find(handle);
    if (found == table.blocks.end()) throw EInvalidPointer();
    // Added bytes are zero. The storage may move, but the handle stays the same.
    found->second.resize(static_cast<std::size_t>(size));
    return handle;
}

void UseBlock(std::int32_t handle, std::int32_t count,
              const std::function<void(std::span<std::uint8_t>)>& use) {
    BlockTable& table = Table();
    platform::MutexLock guard(table.lock);
    auto found = table.blocks.find(handle);
    if (found == table.blocks.end() || count < 0 ||
        static_cast<std::size_t>(count) > found->second.size()) {
        throw EInvalidPointer();
    }
    use(std::span<std::uint8_t>(found->second.data(), static_cast<std::size_t>(count)));
}

}  // namespace koralind::script::delphi
