#pragma once

#include <QImage>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace koralind::collection {

// A scanner or camera SANE offers.
struct TScanDevice {
    std::string Name;  // what SANE opens it by ("test:0")
    std::string Vendor;
    std::string Model;
    std::string Type;
};

// Asks the user for one of the devices; nothing when the user cancelled.
using TScanDeviceChooser =
    std::function<std::optional<std::string>(const std::vector<TScanDevice>& devices)>;

struct TScanResult {
    QImage Image;       // null when nothing was scanned
    std::string Error;  // why not, for the user; empty when cancelled
};

// Scans one image through SANE: the devices are listed, chooser picks one, and the first image
// the device gives is read (8-bit and 16-bit grey and colour, and line art; a frame in separate
// colour passes is refused). Further images are not read.
TScanResult ScanFirstImage(const TScanDeviceChooser& chooser);

}  // namespace koralind::collection
