#pragma once

#include <string>

namespace koralind::app {

// question followed, on a line of its own, by what it deletes in double quotes: the bare
// "Delete selected record?" read the same for every record, so the one deleted was whichever
// happened to be selected. An empty name leaves the question as it is.
std::string DeleteQuestion(const std::string& question, const std::string& name);

}  // namespace koralind::app
