#pragma once

#include <string>

namespace koralind::collection::toolbox {

// The single-instance test. The first call of a process takes an exclusive open-file-description
// lock on "Koralind.lock" in $XDG_RUNTIME_DIR (the program's settings folder without it) and
// holds it until the process ends; it answers false. It answers true, holding nothing, when the
// lock is held already: by another running instance, or by an earlier call of this process.
bool getPrevInst();

// The file the lock is taken on.
std::string InstanceLockFile();

}  // namespace koralind::collection::toolbox
