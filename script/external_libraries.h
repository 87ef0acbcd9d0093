#pragma once

#include <cstdint>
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
// Unloads the library once every load of it is freed; false for a handle that names none.
bool FreeExternalLibrary(std::int32_t handle);
// The address of the routine name exports; raises the system's message ("<library>: undefined
// symbol: <name>") when it exports none, and "Invalid library handle" for an unknown handle.
void* ExternalRoutineAddress(std::int32_t handle, const std::string& name);

// The registry's global routines "LoadLibrary" (file name; handle) and "FreeLibrary" (handle;
// Boolean): the two above, refused unless external calls are allowed.
std::int32_t ScriptLoadLibrary(std::string fileName);
bool ScriptFreeLibrary(std::int32_t handle);

}  // namespace koralind::script
