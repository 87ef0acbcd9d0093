#pragma once

namespace koralind::engine {

class TDataSession;

// Engine globals. InitializeEngine runs once per process (later calls do nothing): it starts the
// process-wide services of the engine and creates the default session, which becomes current.
// FinalizeEngine frees the default session with its directories and tables, then shuts the
// process-wide services down in reverse order.
void InitializeEngine();
void FinalizeEngine();
bool EngineInitialized();
// The current session; 10758 before InitializeEngine.
TDataSession* GetEngineSession();
// Makes the session current and returns it.
TDataSession* SetEngineSession(TDataSession* session);
TDataSession* CreateEngineSession();
// Frees the session (nil is ignored); when it was current the default session takes its place.
void FreeEngineSession(TDataSession* session);

}  // namespace koralind::engine
