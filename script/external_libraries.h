#pragma once

#include <cstdint>
#include <memory>
#include <string>

namespace koralind::script {

// Native libraries scripts load ("LoadLibrary", "FreeLibrary") to call their routines
// (DelphiScript's LoadExternalProc). Such calls run native code with whatever the script passes,
// so all of it is refused ("Calls of external library routines are not allowed") unless the
// program allows it: a setting of the program, off by default.
void SetExternalCallsAllowed(bool allowed);
bool ExternalCallsAllowed();
// Raises the refusal unless external calls are allowed.
void CheckExternalCallsAllowed();

// A library is known to scripts by a handle from a table, never by its address (scripts hold
// 32-bit values); 0 is none. Safe to use from any thread.
// The handle of the library loaded from fileName (dlopen: a bare name is searched for as the
// system searches for libraries); 0 when it cannot be loaded.
std::int32_t LoadExternalLibrary(const std::string& fileName);
// Forgets the handle; false for a handle that names none. The library is unloaded once every
// load of it is freed and no routine looked up in it is held any more.
bool FreeExternalLibrary(std::int32_t handle);

// A routine of a loaded library, with a hold on the library that keeps its code loaded for as
// long as the routine is kept, whether the script frees the library's handle or not.
struct ExternalRoutineAddress {
    void* Address = nullptr;
    std::shared_ptr<void> Library;
};
// The routine name exports; raises the system's message ("<library>: undefined symbol: <name>")
// when it exports none, and "Invalid library handle" for an unknown handle.
ExternalRoutineAddress FindExternalRoutine(std::int32_t handle, const std::string& name);

// The registry's global routines "LoadLibrary" (file name; handle) and "FreeLibrary" (handle;
// Boolean): the two above, refused unless external calls are allowed.
std::int32_t ScriptLoadLibrary(std::string fileName);
bool ScriptFreeLibrary(std::int32_t handle);

}  // namespace koralind::script
