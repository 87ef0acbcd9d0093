#pragma once

#include <chrono>
#include <string>
#include <vector>

#include "online/library/library_entry.h"

class QWidget;

namespace koralind::online {

class TLibraryInstaller;

// A file name taken from an address (ExtractURLFileName) that may be written into temp: not
// empty, not "." or "..", no "/" or "\" and no control character.
bool IsPlainFileName(const std::string& name);

struct TDownloadOptions {
    // The template form leaves out ".sam" files unless the user asked for sample data.
    bool SkipSampleData = false;
    std::string TempFolder;
    std::chrono::milliseconds TimeOut{60000};
};

// Downloads the files of the ticked entries into temp and installs them.
//
// 1. Each entry's addresses (comma-separated) are checked: a name that is not plain and an
//    address that is not http or https are skipped with a message naming them.
// 2. Files in temp with the entries' names are deleted first, so that a file that was skipped or
//    did not arrive is never installed from an earlier download.
// 3. Each file is fetched under the progress dialog "Downloading ..."; one that fails is named in
//    a message and passed over.
// 4. When any arrived file carries a script (TLibraryInstaller::CarriesScript), one question
//    lists those entries; declined, nothing is installed and the files wait in temp.
// 5. The arrived files are installed entry by entry, in list order; a file that fails is named
//    in a message with the reason and the others go on.
void DownloadAndInstall(const std::vector<const trptrec*>& entries,
                        const TDownloadOptions& options, TLibraryInstaller& installer,
                        QWidget* parent);

inline constexpr const char* kScriptQuestion =
    "These downloads carry scripts, which run on this computer with your rights:\n\n";
inline constexpr const char* kScriptQuestionEnd =
    "\nInstall them only when you trust their authors. Install the downloads now?";

}  // namespace koralind::online
