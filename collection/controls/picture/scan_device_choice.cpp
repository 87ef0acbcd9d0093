/*
 * Keeps the one function that picks a scanner for the whole process, a dialog unless another was
 * installed. The setter and the getter share the same stored object.
 */
#include "collection/controls/picture/scan_device_choice.h"

#include <QApplication>
#include <QInputDialog>
#include <QStringList>
#include <utility>

#include "collection/controls/common/qt_text.h"

namespace koralind::collection {
namespace {

std::optional<std::string> AskForDevice(const std::vector<TScanDevice>& devices) {
    if (devices.size() == 1) return devices.front().Name;
    QStringList labels;
    for (const TScanDevice& device : devices) {
        // The device name in the label tells two scanners of the same model apart, and the index
        // of the chosen label leads back to the device.
        labels << ToQString(device.Vendor + " " + device.Model + " (" + device.Name + ")");
    }
    bool chosen = false;
    const QString label =
        QInputDialog::getItem(QApplication::activeWindow(), QStringLiteral("Select Source"),
                              QStringLiteral("Scanner or camera:"), labels, 0, false, &chosen);
    if (!chosen) return std::nullopt;
    return devices.at(static_cast<std::size_t>(labels.indexOf(label))).Name;
}

TScanDeviceChooser& Installed() {
    static TScanDeviceChooser chooser = AskForDevice;
    return chooser;
}

}  // namespace

TScanDeviceChooser SetScanDeviceChooser(TScanDeviceChooser chooser) {
    // The previous chooser is returned so that the caller can put it back; an empty function
    // restores the dialog.
    return std::exchange(Installed(), chooser ? std::move(chooser) : TScanDeviceChooser(AskForDevice));
}

const TScanDeviceChooser& ScanDeviceChooser() {
    return Installed();
}

}  // namespace koralind::collection
