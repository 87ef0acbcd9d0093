#pragma once

#include <string>

#include "platform/variant.h"

namespace koralind::script::delphi {

class TDelphiRunner;

// Evaluates one DelphiScript expression against a compiled script without compiling it: the
// script's declared constants, its global variables and functions, registered constants and
// classes, and the runner's named items (with their members). Text after the expression is
// ignored. Errors are raised (std::runtime_error); those tied to a place in the text carry
// " at Line:%d, Char:%d. ".
platform::Variant EvaluateDelphiExpression(TDelphiRunner& runner, const std::string& text);

}  // namespace koralind::script::delphi
