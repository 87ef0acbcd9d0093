#include "script/dispid_table.h"

#include <limits>
#include <unordered_map>

#include "platform/mutex.h"
#include "script/script_error.h"

namespace koralind::script {

namespace {

struct DispIdTable {
    platform::Mutex Lock;
    std::unordered_map<const void*, DispId> ByEntry GUARDED_BY(Lock);
    std::unordered_map<DispId, TEntryHandle> ById GUARDED_BY(Lock);
    // Counts up from above the component range to the largest id, then down from below the
    // host-variable range.
    DispId Next GUARDED_BY(Lock) = kLastComponentDispId + 1;
    bool Exhausted GUARDED_BY(Lock) = false;
};

DispIdTable& Table() {
    static DispIdTable* table = new DispIdTable;
    return *table;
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
    return id;
}

std::optional<TEntryHandle> FindEntry(DispId id) {
    DispIdTable& table = Table();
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
    table.ById.erase(found->second);
    table.ByEntry.erase(found);
}

}  // namespace koralind::script
