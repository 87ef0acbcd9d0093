/*
 * Loads native libraries with dlopen and gives callers integer handles from one mutex-guarded
 * table. The table holds one shared reference per load and each routine looked up takes another,
 * so dlclose runs when the last of them goes. The two Script functions test the process-wide
 * switch before touching the table; the functions they forward to do not test it.
 */
#include "script/external_libraries.h"

#include <dlfcn.h>

#include <atomic>
#include <map>
#include <utility>

#include "platform/mutex.h"
#include "script/script_error.h"

namespace koralind::script {

namespace {

std::atomic<bool> externalCallsAllowed{false};

// One load of a library (dlopen), closed when its last holder lets it go: the table entry of its
// handle and the routines looked up in it.
using LibraryLoad = std::shared_ptr<void>;

class LibraryTable {
public:
    static LibraryTable& Instance() {
        static LibraryTable table;
        return table;
    }

    std::int32_t Add(LibraryLoad library) {
        platform::MutexLock lock(mutex_);
        // Counting up before use makes the first handle 1, which leaves 0 free to mean a failed
        // load; removing a handle does not turn the counter back.
        const std::int32_t handle = ++lastHandle_;
        libraries_.emplace(handle, std::move(library));
        return handle;
    }

    // The caller lets go of the load outside the lock.
    LibraryLoad Remove(std::int32_t handle) {
        platform::MutexLock lock(mutex_);
        auto found = libraries_.find(handle);
        if (found == libraries_.end()) return nullptr;
        // Moved out before the erase, so that a final dlclose, which may run the library's own
        // finalizers, happens after the mutex is released.
        LibraryLoad library = std::move(found->second);
        libraries_.erase(found);
        return library;
    }

    LibraryLoad Find(std::int32_t handle) {
        platform::MutexLock lock(mutex_);
        auto found = libraries_.find(handle);
        // The copy made under the lock keeps the library loaded even if another thread removes the
        // handle right afterwards.
        return found == libraries_.end() ? nullptr : found->second;
    }

private:
    platform::Mutex mutex_;
    std::map<std::int32_t, LibraryLoad> libraries_ GUARDED_BY(mutex_);
    std::int32_t lastHandle_ GUARDED_BY(mutex_) = 0;
};

}  // namespace

void SetExternalCallsAllowed(bool allowed) {
    externalCallsAllowed = allowed;
}

bool ExternalCallsAllowed() {
    return externalCallsAllowed.load();
}

void CheckExternalCallsAllowed() {
    if (!ExternalCallsAllowed()) {
        throw EScriptError("Calls of external library routines are not allowed");
    }
}

std::int32_t LoadExternalLibrary(const std::string& fileName) {
    void* library = ::dlopen(fileName.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (library == nullptr) return 0;
    return LibraryTable::Instance().Add(LibraryLoad(library, [](void* load) { ::dlclose(load); }));
}

bool FreeExternalLibrary(std::int32_t handle) {
    return LibraryTable::Instance().Remove(handle) != nullptr;
}

ExternalRoutineAddress FindExternalRoutine(std::int32_t handle, const std::string& name) {
    LibraryLoad library = LibraryTable::Instance().Find(handle);
    if (library == nullptr) throw EScriptError("Invalid library handle");
    ::dlerror();
    // The dlerror call before this discards any older message, so the text read below belongs to
    // this lookup.
    void* address = ::dlsym(library.get(), name.c_str());
    if (address == nullptr) {
        const char* message = ::dlerror();
        throw EScriptError(message != nullptr ? message : "Routine " + name + " not found");
    }
    return {address, std::move(library)};
}

std::int32_t ScriptLoadLibrary(std::string fileName) {
    CheckExternalCallsAllowed();
    return LoadExternalLibrary(fileName);
}

bool ScriptFreeLibrary(std::int32_t handle) {
    CheckExternalCallsAllowed();
    return FreeExternalLibrary(handle);
}

}  // namespace koralind::script
