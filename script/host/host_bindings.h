#pragma once

#include <string>
#include <vector>

namespace koralind::script {

class TQXScripter;

// Makes the script host visible to scripts: the runner classes of the hosted languages with
// GetDefaultCatID and the properties CatID (the class id as text) and ScriptRun, the engine
// holder TScriptRun (Create, InitEngine, ParseScript, StopEngine), the site TActiveScriptSite
// (Create, AddItem and the engine's calls into it), and the routines BreakRunningScript (nothing
// to do: there is no script debugger here) and GetRoutineNames (Scripter, var List: the routine
// names, one per line). Runs once; a second call does nothing.
void RegisterActiveScriptHostBindings();

// The routines the scripter's script declares, in source order (see ListDeclaredRoutines):
// read by the code designer of the scripter's language (its runner's extension, else its script
// file's); from the script file when the scripter has no live runner and a script file, else
// from its script lines; a DelphiScript method of the module's class by its own name, the class
// being the class-name prefix (the script variable ClassPrefix, "T" unless changed) followed by
// the module's component name. Empty for a language without a designer.
std::vector<std::string> GetRoutineNames(TQXScripter& scripter);

}  // namespace koralind::script
