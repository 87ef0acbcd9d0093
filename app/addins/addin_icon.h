#pragma once

#include <QIcon>
#include <string>

namespace koralind::app {

// The icon of an add-in: the file iconName in the program folder's icons/. A name with a folder
// in it (an add-in package is outside input), a missing file or one that is no picture gives a
// null icon, which costs the add-in only its image.
QIcon LoadAddInIcon(const std::string& appPath, const std::string& iconName);

}  // namespace koralind::app
