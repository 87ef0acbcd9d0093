#include <map>
#include <utility>
#include <vector>

#include "platform/mutex.h"
#include "platform/variant_convert.h"
#include "script/script_error.h"
#include "sql/script_bindings/binding_parts.h"

namespace koralind::sql::script_bindings {
namespace {

// One id per engine object a script was given a handle of. Ids are never reused and entries
// never dropped (nothing tells the table when an engine object goes): an entry is two words, and
// an address the engine reuses keeps its id.
class THandleIds {
public:
    std::int32_t IdOf(THandleKind kind, const void* address) {
        platform::MutexLock guard(lock_);
        auto [at, added] = ids_.try_emplace({kind, address}, 0);
        if (added) {
            entries_.push_back({kind, address});
            at->second = static_cast<std::int32_t>(entries_.size());
        }
        return at->second;
    }

    const void* AddressOf(std::int32_t id, THandleKind kind) const {
        platform::MutexLock guard(lock_);
        if (id < 1 || static_cast<std::size_t>(id) > entries_.size()) return nullptr;
        const auto& [entryKind, address] = entries_[static_cast<std::size_t>(id) - 1];
        return entryKind == kind ? address : nullptr;
    }

private:
    using TKey = std::pair<THandleKind, const void*>;
    mutable platform::Mutex lock_;
    std::map<TKey, std::int32_t> ids_ GUARDED_BY(lock_);
    std::vector<TKey> entries_ GUARDED_BY(lock_);  // id - 1 is the place
};

THandleIds& Ids() {
    static THandleIds ids;
    return ids;
}

}  // namespace

platform::Variant HandleValue(THandleKind kind, const void* address) {
    if (address == nullptr) return platform::Variant::Null();
    return platform::Variant(Ids().IdOf(kind, address));
}

const void* HandleAddress(const platform::Variant& value, THandleKind kind) {
    const platform::Variant& given = platform::GetRefVariant(value);
    if (platform::VarIsNull(given) || platform::VarIsEmpty(given)) return nullptr;
    const std::int32_t id = platform::VarToInteger(given);
    if (id == 0) return nullptr;
    const void* address = Ids().AddressOf(id, kind);
    if (address == nullptr) script::RaiseParamTypeMismatch();
    return address;
}

}  // namespace koralind::sql::script_bindings
