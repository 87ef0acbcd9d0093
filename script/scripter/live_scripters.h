#pragma once

#include <string>
#include <vector>

namespace koralind::script {

class TQXScripter;

// The process-wide lists of scripters, all under the script engine's global lock: the live
// scripters (those that made a runner and are not destroyed), and the scripters whose modules
// were made during the current outermost unit-loading phase.

void AddLiveScripter(TQXScripter* scripter);
void RemoveLiveScripter(TQXScripter* scripter);
bool IsLiveScripter(const void* value);
std::vector<TQXScripter*> LiveScripters();

// The first live scripter of that file (without regard to case), file system (exactly) and
// project; null when none.
TQXScripter* FindUnitScripter(const std::string& filerID, const std::string& fileName,
                              const TQXScripter* project);

// Unit-loading phases nest; the outermost one begins with an empty list of scripters with
// modules and, when it ends, fires the creation event of every module those scripters own.
void BeginUnitLoading();
void EndUnitLoading();
void AddModuleScripter(TQXScripter* scripter);
void RemoveModuleScripter(TQXScripter* scripter);

// Ends a unit-loading phase when it goes out of scope.
class TUnitLoadingPhase {
public:
    TUnitLoadingPhase() { BeginUnitLoading(); }
    ~TUnitLoadingPhase() { EndUnitLoading(); }
    TUnitLoadingPhase(const TUnitLoadingPhase&) = delete;
    TUnitLoadingPhase& operator=(const TUnitLoadingPhase&) = delete;
};

}  // namespace koralind::script
