#pragma once

#include <ffi.h>

#include <memory>
#include <string_view>
#include <vector>

#include "platform/variant.h"
#include "script/delphi/delphi_host.h"
#include "script/delphi/external_declaration.h"
#include "script/external_libraries.h"

namespace koralind::script::delphi {

// A native library routine a script holds in a variable (LoadExternalProc) and calls like a
// routine of its own: the arguments become the declared native types, the call goes through
// libffi with the platform's C convention (the Delphi conventions all become it on this
// platform) and the result comes back as a Variant. Texts travel as NUL-terminated copies that
// live for the call; a parameter declared var, out or const, or without a type, gets the address
// of a copy. What the routine leaves in the copy of a var or out parameter is written back to the
// argument when it is by reference (the script's variable), as the declared type gives it back
// (an untyped one as a 32-bit integer). Pointer parameters take nil only: scripts hold no
// addresses. The launcher keeps the routine's library loaded for as long as it lives.
class TQXExternalProcLauncher final : public ExternalRoutine {
public:
    // Parses the declaration (raising its errors) and refuses types no native routine takes:
    // "External routines cannot take values of type %s".
    TQXExternalProcLauncher(ExternalRoutineAddress routine, std::string_view declaration);

    // args in dispatch order: the last argument first. A count other than the declared one
    // raises "Invalid number of parameters".
    platform::Variant Call(std::vector<platform::Variant>& args) override;

    const ExternalDeclaration& Declaration() const { return declaration_; }

private:
    void* address_;
    std::shared_ptr<void> library_;
    ExternalDeclaration declaration_;
    std::vector<ffi_type*> argumentTypes_;
    ffi_cif cif_{};
};

}  // namespace koralind::script::delphi
