#pragma once

namespace koralind::script {

// Makes the system unit's helpers visible to scripts: its constants and global variables, the
// records TScriptErrorInfo, TRect, TPoint, TGUID and TWMScriptError, and the string, list,
// stream, rectangle, GUID and settings routines (settings go to the program's settings store).
// Runs once; a second call does nothing.
void RegisterSystemUnitBindings();

}  // namespace koralind::script
