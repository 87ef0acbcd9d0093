#pragma once

#include <span>
#include <string>
#include <vector>

#include "platform/component.h"
#include "platform/variant.h"
#include "script/scripter/scripter.h"

namespace koralind::script {

// Global routines that run a script file as an independent unit in a scripter of its own, tell
// whether such a run still goes on, stop it, and call one routine of a script text.
//
// A module handle is the scripter a run routine created (null for a failed run). Only this
// program's own scripters are handles: nothing here starts, waits on or ends an operating-system
// process.

// Runs a prepared scripter with HookAllEvents set. A failed run destroys it and sets it to null;
// otherwise a form module is shown (unless modal) and closing it frees the scripter.
void RunRunner(TQXScripter*& scripter);
TQXScripter* RunUnit(const std::string& fileName);
TQXScripter* RunUnitModal(const std::string& fileName);
TQXScripter* UniRunUnit(const std::string& fileName, const std::string& language,
                        const std::string& filerID, bool modal);
// The first unit of the list whose file a registered runner accepts; "Can't run" when none.
TQXScripter* RunObjectList(const std::vector<TUnitObject>& units);
TQXScripter* RunObjectListModal(const std::vector<TUnitObject>& units);

// True for a live scripter; anything else (an address that is no scripter of ours) is False.
bool IsModuleRunning(const void* handle);
// Destroys a live scripter; refuses anything else that is not null with "Invalid module
// handle", and a scripter whose script is running with "The module is running".
void ResetRunningModule(const void* handle);

// Calls routine of a script text in a temporary scripter owned by owner; args in dispatch order.
platform::Variant ExecScript(const std::string& language, const std::vector<std::string>& script,
                             platform::TComponent* owner, const std::string& routine,
                             std::span<platform::Variant> args);

// No process is started from a script: both raise, with "Error running program : ..." and
// "Java classes cannot be run" respectively.
[[noreturn]] void ExternalRunProject(const std::string& fileName);
[[noreturn]] void ExecuteJavaClass(const std::string& fileName);

// Whether a runner class is registered for the file's extension (every "." removed).
bool FileCanBeExecuted(const std::string& fileName);

}  // namespace koralind::script
