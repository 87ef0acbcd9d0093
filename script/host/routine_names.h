#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "script/tokenizer/code_designers.h"

namespace koralind::script {

// The routines a script declares, as the script routine GetRoutineNames lists them: the designer
// walks lines with the tokenizer of its language (so comments and string literals never count),
// and at each reserved word that opens a routine appends the name that follows it, in source
// order, duplicates kept:
//   DelphiScript ("procedure", "function"); VBScript ("Function", "Sub", ignoring case, only as
//   the first word of a line, so "End Function" opens nothing); JavaScript ("function", exact
//   case); Perl ("sub", exact case); Python ("def", ignoring case).
// For DelphiScript, moduleClassName is the class-name prefix followed by the module's component
// name (empty without module): a method of the module's class, «procedure TForm1.Click»,
// is listed by its own name, Click. A designer of another language lists nothing.
std::vector<std::string> ListDeclaredRoutines(tokenizer::TStringsCodeDesigner& designer,
                                              const std::vector<std::string>& lines,
                                              std::string_view moduleClassName);

}  // namespace koralind::script
