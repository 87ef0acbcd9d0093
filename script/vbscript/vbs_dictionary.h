#pragma once

#include "script/dispatch_ref.h"
#include "script/vbscript/vbs_script_objects.h"

namespace koralind::script::vbscript {

// A new Scripting.Dictionary, what CreateObject("Scripting.Dictionary") gives: keys kept in the
// order they were added; Item (the default member) reads and writes, and reading a missing key
// adds it with Empty; Add, Exists, Keys, Items, Remove, RemoveAll, Count, CompareMode (0 binary,
// 1 text, settable while empty) and Key (a rename). For Each walks the keys. madeFor is the
// interpreter's list of the objects its scripts made.
IDispatchRef NewDictionary(ScriptObjects& madeFor);

}  // namespace koralind::script::vbscript
