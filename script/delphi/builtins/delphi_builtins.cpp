/*
 * Registers the five routine groups behind one static once flag, so threads that call together
 * wait until every group is in.
 */
#include "script/delphi/builtins/delphi_builtins.h"

#include <mutex>

namespace koralind::script::delphi {

void RegisterDelphiBuiltins() {
    static std::once_flag once;
    std::call_once(once, [] {
        RegisterFileRoutines();
        RegisterTextRoutines();
        RegisterNumberRoutines();
        RegisterMemoryRoutines();
        RegisterExternalRoutines();
    });
}

}  // namespace koralind::script::delphi
