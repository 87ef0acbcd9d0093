#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "script/delphi/external_types.h"

namespace koralind::script::delphi {

// Parameter flags of a declaration, as the registry's parameter records have them.
inline constexpr std::uint8_t kParamByAddress = 1;  // var
inline constexpr std::uint8_t kParamConst = 2;
inline constexpr std::uint8_t kParamArray = 4;
inline constexpr std::uint8_t kParamOut = 32;

enum class ExternalCallConv : std::uint8_t { Register, Pascal, CDecl, StdCall, SafeCall };

struct ExternalParam {
    std::string Name;
    ExternalType Type;
    std::uint8_t Flags = 0;
};

// A native routine as a script declares it for LoadExternalProc, in Pascal:
//     function strlen(s: PChar): Cardinal; cdecl;
struct ExternalDeclaration {
    bool IsFunction = false;
    std::vector<ExternalParam> Params;
    ExternalType Result{};  // functions only
    ExternalCallConv CallConv = ExternalCallConv::Register;
    bool IsMethod = false;  // "of object": the routine takes a self argument first
};

// Parses the declaration; raises the tokenizer's parser error ("PROCEDURE or FUNCTION expected
// but %s found", "'(', ':' or ';' expected but %s found", "Unknown type: %s", "Procedure can't
// have a result type") with its position.
ExternalDeclaration ParseExternalDeclaration(std::string_view text);

}  // namespace koralind::script::delphi
