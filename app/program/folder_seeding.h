#pragma once

#include <string>

namespace koralind::app {

// Readies the program folder appPath (with its trailing "/") for a start: a folder without the
// collections table gets the system tables and the sample templates (installed, icons included),
// and every seed file it lacks: tips.txt, icons/noicon.ico and the help page collection.html.
//
// A new database is built in a staging folder and renamed to data/ only when complete, so a start
// cut short leaves either no database or a whole one, and the next start seeds again. A data/
// folder that lacks only the collections table is completed in place.
void SeedProgramFolder(const std::string& appPath);

}  // namespace koralind::app
