// LoadExternalProc: a native library routine as a value a script calls.

#include <memory>
#include <string>

#include "platform/variant.h"
#include "script/delphi/builtins/delphi_builtins.h"
#include "script/delphi/delphi_runner.h"
#include "script/delphi/external_proc_launcher.h"
#include "script/external_libraries.h"
#include "script/registry.h"

namespace koralind::script::delphi {

void RegisterExternalRoutines() {
    // The permission check runs at each call from a script, not at registration, and comes first:
    // if it throws, neither the library lookup nor the launcher is reached. The launcher travels
    // inside a Variant as a shared object, built from the found routine and its declaration.
    RegisterRunnerProc(TDelphiRunner::StaticClassInfo(), "LoadExternalProc",
                       [](std::int32_t library, std::string procName, std::string declaration) {
                           CheckExternalCallsAllowed();
                           return platform::Variant::FromUnknown(
                               std::make_shared<TQXExternalProcLauncher>(
                                   FindExternalRoutine(library, procName), declaration));
                       });
}

}  // namespace koralind::script::delphi
