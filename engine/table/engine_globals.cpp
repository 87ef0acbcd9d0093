#include "engine/table/engine_globals.h"

#include "engine/base/engine_error.h"
#include "engine/base/engine_error_codes.h"
#include "engine/base/records_bitmap_pool.h"
#include "engine/expr/exp_token_stack.h"
#include "engine/io/file_list.h"
#include "engine/lang/char_map_cache.h"
#include "engine/table/data_session.h"
#include "platform/mutex.h"

namespace koralind::engine {
namespace {

// Process-wide state of the engine. Sessions are used from the thread that owns them; the
// pointers here are read and changed under the lock, so a thread that makes a session current
// never races one that asks which is current, or start-up and shut-down.
struct EngineGlobals {
    platform::Mutex lock;
    bool initialized GUARDED_BY(lock) = false;
    TDataSession* defaultSession GUARDED_BY(lock) = nullptr;
    TDataSession* currentSession GUARDED_BY(lock) = nullptr;
};

EngineGlobals& Globals() {
    static EngineGlobals globals;
    return globals;
}

// The process-wide services of the lower layers that exist on first use are brought into
// being here, at a known moment, rather than inside the first table operation.
void StartProcessServices() {
    ProcessFileList();
    LanguageCharMaps();
    TRecordsBitmap* warmUp = NewRecordsBitmap();
    ReleaseRecordsBitmap(warmUp);
}

// Reverse order of start-up. Every table is closed by now (the default session and its
// directories are gone), so no handler still refers to an entry of the file list.
void StopProcessServices() {
    ClearExpTokenStack();
    ProcessFileList().Clear();
}

}  // namespace

void InitializeEngine() {
    EngineGlobals& globals = Globals();
    platform::MutexLock guard(globals.lock);
    if (globals.initialized) return;
    StartProcessServices();
    globals.defaultSession = new TDataSession;
    globals.currentSession = globals.defaultSession;
    globals.initialized = true;
}

void FinalizeEngine() {
    EngineGlobals& globals = Globals();
    platform::MutexLock guard(globals.lock);
    if (!globals.initialized) return;
    delete globals.defaultSession;
    globals.defaultSession = nullptr;
    globals.currentSession = nullptr;
    StopProcessServices();
    globals.initialized = false;
}

bool EngineInitialized() {
    EngineGlobals& globals = Globals();
    platform::MutexLock guard(globals.lock);
    return globals.initialized;
}

TDataSession* GetEngineSession() {
    EngineGlobals& globals = Globals();
    platform::MutexLock guard(globals.lock);
    if (!globals.initialized) RaiseEngineError(errEngineNotInitialized);
    return globals.currentSession;
}

TDataSession* SetEngineSession(TDataSession* session) {
    EngineGlobals& globals = Globals();
    platform::MutexLock guard(globals.lock);
    globals.currentSession = session;
    return session;
}

TDataSession* CreateEngineSession() {
    return new TDataSession;
}

void FreeEngineSession(TDataSession* session) {
    if (session == nullptr) return;
    EngineGlobals& globals = Globals();
    {
        platform::MutexLock guard(globals.lock);
        if (globals.defaultSession == session) globals.defaultSession = nullptr;
        if (globals.currentSession == session) globals.currentSession = globals.defaultSession;
    }
    delete session;
}

}  // namespace koralind::engine
