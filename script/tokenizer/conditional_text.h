#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace koralind::script::tokenizer {

// Pascal source with its conditional directives resolved against the defined symbols (compared
// without regard to case): the text of regions whose condition fails is dropped and the
// directives {$IFDEF}, {$IFNDEF}, {$IFOPT}, {$ELSE}, {$ENDIF}, {$DEFINE} and {$UNDEF} go, while
// every line break stays, so that lines keep their numbers. {$IFOPT} is never true: compiler
// options do not exist here. Other directives ({$I file}, {$R+}) stay as they are. Directives
// inside strings and ordinary comments are text. Raises EParserError for a misplaced {$ELSE} or
// {$ENDIF}, a conditional left open, or more than MaxIfDefLevel nested levels.
std::string RemoveIfDefs(std::string_view source, std::vector<std::string> defines);

}  // namespace koralind::script::tokenizer
