#include "script/external_libraries.h"

#include <dlfcn.h>

#include <atomic>
#include <map>

#include "platform/mutex.h"
#include "script/script_error.h"

namespace koralind::script {

namespace {

std::atomic<bool> externalCallsAllowed{false};

class LibraryTable {
public:
    static LibraryTable& Instance() {
        static LibraryTable table;
        return table;
    }

    std::int32_t Add(void* library) {
        platform::MutexLock lock(mutex_);
        const std::int32_t handle = ++lastHandle_;
        libraries_.emplace(handle, library);
        return handle;
    }

    void* Remove(std::int32_t handle) {
        platform::MutexLock lock(mutex_);
        auto found = libraries_.find(handle);
        if (found == libraries_.end()) return nullptr;
        void* library = found->second;
        libraries_.erase(found);
        return library;
    }

    void* Find(std::int32_t handle) {
        platform::MutexLock lock(mutex_);
        auto found = libraries_.find(handle);
        return found == libraries_.end() ? nullptr : found->second;
    }

private:
    platform::Mutex mutex_;
    std::map<std::int32_t, void*> libraries_ GUARDED_BY(mutex_);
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
    return library == nullptr ? 0 : LibraryTable::Instance().Add(library);
}

bool FreeExternalLibrary(std::int32_t handle) {
    void* library = LibraryTable::Instance().Remove(handle);
    return library != nullptr && ::dlclose(library) == 0;
}

void* ExternalRoutineAddress(std::int32_t handle, const std::string& name) {
    void* library = LibraryTable::Instance().Find(handle);
    if (library == nullptr) throw EScriptError("Invalid library handle");
    ::dlerror();
    void* address = ::dlsym(library, name.c_str());
    if (address == nullptr) {
        const char* message = ::dlerror();
        throw EScriptError(message != nullptr ? message : "Routine " + name + " not found");
    }
    return address;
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
