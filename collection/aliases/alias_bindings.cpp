/*
 * Registers the two alias components with the script registry and withdraws them again, under a
 * process-wide count guarded by one lock. Only the step from 0 to 1 registers and only the step
 * back to 0 withdraws; the class list alone stays in place after that.
 */
#include "collection/aliases/alias_bindings.h"

#include <mutex>

#include "collection/aliases/alias_components.h"
#include "platform/mutex.h"
#include "script/registry.h"
#include "sql/script_bindings/binding_registrations.h"
#include "sql/script_bindings/database_bindings.h"

namespace koralind::collection {
namespace {

using sql::script_bindings::TBindingRegistrations;

struct TAliasState {
    platform::Mutex lock;
    int count GUARDED_BY(lock) = 0;
    TBindingRegistrations registrations GUARDED_BY(lock);
};

// Built on the first call, which C++ makes thread-safe, so callers need no set-up order.
TAliasState& State() {
    static TAliasState state;
    return state;
}

template <typename C>
void RegisterConstructor(TBindingRegistrations& r) {
    const platform::TClassInfo& cls = C::StaticClassInfo();
    // Keeping the registration in r is what lets UnregisterAll withdraw the constructor later.
    r.AddMethod(&cls, "Create",
                script::RegisterProc(&cls, "Create", script::TMethodKind::mtConstructor,
                                     [](const platform::TClassInfo&, platform::TComponent* owner) {
                                         return new C(owner);
                                     }));
}

// Classes cannot be taken back out of the registry; a second round after a withdrawal must not
// list them again.
void RegisterClassesOncePerProcess() {
    static std::once_flag once;
    std::call_once(once, [] {
        script::RegisterClassList({&VeskQuery::StaticClassInfo(), &VeskTable::StaticClassInfo()});
    });
}

}  // namespace

void RegisterAliasComponents() {
    TAliasState& state = State();
    platform::MutexLock guard(state.lock);
    // With two registrations the count goes 0, 1, 2, and the second call returns here.
    if (state.count++ > 0) return;
    sql::RegisterDatabaseScriptBindings();
    RegisterClassesOncePerProcess();
    RegisterConstructor<VeskQuery>(state.registrations);
    RegisterConstructor<VeskTable>(state.registrations);
}

void UnregisterAliasComponents() {
    TAliasState& state = State();
    platform::MutexLock guard(state.lock);
    // An unmatched call stops at 0 and cannot drive the count negative.
    if (state.count == 0 || --state.count > 0) return;
    // Undone in reverse order: the aliases' constructors go before the database bindings they were
    // added on top of.
    state.registrations.UnregisterAll();
    sql::UnregisterDatabaseScriptBindings();
}

}  // namespace koralind::collection
