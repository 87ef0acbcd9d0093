#include "script/dispid_table.h"

#include <limits>
#include <mutex>
#include <unordered_map>

#include "script/script_error.h"

namespace koralind::script {

namespace {

struct DispIdTable {
    std::mutex Lock;  // protects everything below
    std::unordered_map<const void*, DispId> ByEntry;
    std::unordered_map<DispId, TEntryHandle> ById;
    // Counts up from above the component range to the largest id, then down from below the
    // host-variable range.
    DispId Next = kLastComponentDispId + 1;
    bool Exhausted = false;
};

DispIdTable& Table() {
    static DispIdTable* table = new DispIdTable;
    return *table;
}

DispId TakeId(DispIdTable& table) {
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
    std::lock_guard guard(table.Lock);
    auto found = table.ByEntry.find(entry);
    if (found != table.ByEntry.end()) return found->second;
    DispId id = TakeId(table);
    table.ByEntry.emplace(entry, id);
    table.ById.emplace(id, TEntryHandle{kind, entry});
    return id;
}

std::optional<TEntryHandle> FindEntry(DispId id) {
    DispIdTable& table = Table();
    std::lock_guard guard(table.Lock);
    auto found = table.ById.find(id);
    if (found == table.ById.end()) return std::nullopt;
    return found->second;
}

void ForgetEntry(const void* entry) {
    DispIdTable& table = Table();
    std::lock_guard guard(table.Lock);
    auto found = table.ByEntry.find(entry);
    if (found == table.ByEntry.end()) return;
    table.ById.erase(found->second);
    table.ByEntry.erase(found);
}

}  // namespace koralind::script
