#pragma once

#include <memory>
#include <string_view>

#include "script/vbscript/vbs_ast.h"

namespace koralind::script::vbscript {

// Parses one script text into a unit. Raises VbsError with VBScript's compilation error number
// and the 0-based position of the offending token.
// firstLine is the 0-based line number of the text's first line.
std::unique_ptr<ScriptUnit> ParseScript(std::string_view text, int firstLine = 0);

// Parses the text of Eval: one expression and nothing after it.
ExprPtr ParseExpression(std::string_view text);

}  // namespace koralind::script::vbscript
