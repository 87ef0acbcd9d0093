#pragma once

#include <string>

namespace koralind::app {

// The program folder (AppPath): where the database (data/), downloads and backups (temp/),
// icons, pictures, sample data and add-ins live. $KORALIND_HOME, else $XDG_DATA_HOME/koralind,
// else ~/.local/share/koralind; always written with a trailing "/".
std::string ProgramFolderFromEnvironment();

enum class TProgramFolderKind {
    Missing,        // nothing there yet: it is made
    Empty,          // an empty folder: it is seeded
    ProgramFolder,  // one of ours: its database or an interrupted seeding of it
    Foreign         // anything else: refused, since shutdown deletes table files there
};
TProgramFolderKind ClassifyProgramFolder(const std::string& appPath);

// The refusal the program shows for a foreign folder.
std::string ForeignFolderMessage(const std::string& appPath);

// Whether appPath's data/ holds the collections table (its name in any case).
bool HasSystemTables(const std::string& appPath);

// The folder of the database and the staging folder a first start seeds before renaming it.
std::string DataFolder(const std::string& appPath);
std::string SeedingFolder(const std::string& appPath);

// Makes addins, icons, images, sam and temp under appPath (with missing parents).
void MakeProgramFolders(const std::string& appPath);

// The file that exists exactly while the program runs ("nclose.$$$"). Writing replaces an old
// one without following a link planted in its place.
std::string MarkerFileName(const std::string& appPath);
void WriteMarkerFile(const std::string& appPath);
void DeleteMarkerFile(const std::string& appPath);

}  // namespace koralind::app
