/*
 * Loads an add-in's picture from the icons folder; appPath must end with a separator, as "icons/"
 * is appended to it directly.
 */
#include "app/addins/addin_icon.h"

#include <QPixmap>

namespace koralind::app {

QIcon LoadAddInIcon(const std::string& appPath, const std::string& iconName) {
    // ".." needs its own test: it holds no separator yet names the parent folder.
    if (iconName.empty() || iconName.find_first_of("/\\") != std::string::npos ||
        iconName == "..") {
        return {};
    }
    const QPixmap picture(QString::fromStdString(appPath + "icons/" + iconName));
    if (picture.isNull()) return {};
    return QIcon(picture);
}

}  // namespace koralind::app
