#pragma once

#include <functional>
#include <optional>
#include <string>

namespace koralind::collection {

// The file dialogs of the controls. The defaults are Qt's dialogs; a test installs answers.
// Filters are in Qt's form ("JPEG Image File (*.jpg);;Bitmap (*.bmp)"); nothing means cancelled.
struct TFileDialogs {
    std::function<std::optional<std::string>(const std::string& filter)> OpenFile;
    // Asks before overwriting an existing file; a name without extension gets defaultSuffix.
    std::function<std::optional<std::string>(const std::string& filter,
                                             const std::string& defaultSuffix)>
        SaveFile;
};

// Installs dialogs (an empty member keeps Qt's) and answers the ones they replace.
TFileDialogs SetFileDialogs(TFileDialogs dialogs);
// Qt's dialog starts in startFolder, or the user's home folder when it is empty (not the
// process's working folder, which is wherever the program happened to be started).
std::optional<std::string> AskOpenFile(const std::string& filter,
                                       const std::string& startFolder = {});
// The user's pictures folder when there is one, else the home folder.
std::string PicturesFolder();
std::optional<std::string> AskSaveFile(const std::string& filter, const std::string& defaultSuffix);

}  // namespace koralind::collection
