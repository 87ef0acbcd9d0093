/*
 * Keeps what follows the last forward slash of a path, so a path ending in a slash gives an empty
 * name.
 */
#include "app/collections/icon_name.h"

#include <algorithm>

namespace koralind::app {

std::string StoredIconName(const std::string& chosenFile) {
    const std::size_t slash = chosenFile.find_last_of('/');
    std::string name = slash == std::string::npos ? chosenFile : chosenFile.substr(slash + 1);
    std::erase(name, '"');
    std::replace(name.begin(), name.end(), ' ', '_');
    return name;
}

}  // namespace koralind::app
