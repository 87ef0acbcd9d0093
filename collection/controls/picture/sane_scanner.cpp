/*
 * Fetches one frame from a scanner through an ordered run of SANE calls: initialise, list, open,
 * start, ask for the parameters, read to the end of the frame. Two guard objects undo the
 * initialisation and the opening, so an early return releases what was acquired. The raw bytes are
 * gathered first and converted to a 32-bit image afterwards, because the number of lines is
 * derived from what arrived. A result holds an image or a message, and neither when the user
 * cancelled.
 */
#include "collection/controls/picture/sane_scanner.h"

#include <sane/sane.h>

#include <cstdint>
#include <cstring>

namespace koralind::collection {
namespace {

// SANE from sane_init to sane_exit.
class TSaneSession {
public:
    TSaneSession() { status_ = sane_init(nullptr, nullptr); }
    ~TSaneSession() {
        // Only a successful sane_init is paired with sane_exit.
        if (status_ == SANE_STATUS_GOOD) sane_exit();
    }
    TSaneSession(const TSaneSession&) = delete;
    TSaneSession& operator=(const TSaneSession&) = delete;
    SANE_Status Status() const { return status_; }

private:
    SANE_Status status_;
};

// One open device, cancelled and closed on every path.
class TSaneDevice {
public:
    explicit TSaneDevice(const std::string& name) {
        status_ = sane_open(name.c_str(), &handle_);
    }
    ~TSaneDevice() {
        // The handle stays null when opening fails, and then there is nothing to close. Cancelling
        // comes first because reading stops after one frame, and SANE expects sane_cancel to end a
        // scan.
        if (handle_ != nullptr) {
            sane_cancel(handle_);
            sane_close(handle_);
        }
    }
    TSaneDevice(const TSaneDevice&) = delete;
    TSaneDevice& operator=(const TSaneDevice&) = delete;
    SANE_Status Status() const { return status_; }
    SANE_Handle Handle() const { return handle_; }

private:
    SANE_Handle handle_ = nullptr;
    SANE_Status status_;
};

std::string Failure(const char* what, SANE_Status status) {
    return std::string(what) + ": " + sane_strstatus(status);
}

// A null string from SANE becomes an empty one, since building std::string from null is undefined.
std::string TextOf(SANE_String_Const text) {
    return text != nullptr ? std::string(text) : std::string();
}

// The bytes of one frame in SANE's layout as an image.
QImage FrameImage(const SANE_Parameters& parameters, const std::vector<std::uint8_t>& data) {
    const int width = parameters.pixels_per_line;
    const int bytesPerLine = parameters.bytes_per_line;
    if (width <= 0 || bytesPerLine <= 0) return {};
    // The line count comes from the bytes received, not from the parameters, where SANE allows -1
    // for a height not known in advance. An incomplete last line is dropped: 1000 bytes at 300 per
    // line give 3 lines.
    const int lines = static_cast<int>(data.size() / static_cast<std::size_t>(bytesPerLine));
    if (lines <= 0) return {};
    const bool colour = parameters.format == SANE_FRAME_RGB;
    QImage image(width, lines, QImage::Format_RGB32);
    for (int y = 0; y < lines; ++y) {
        const std::uint8_t* line = data.data() + static_cast<std::size_t>(y) * bytesPerLine;
        auto* pixels = reinterpret_cast<QRgb*>(image.scanLine(y));
        for (int x = 0; x < width; ++x) {
            int red = 0;
            int green = 0;
            int blue = 0;
            // Eight pixels share a byte, the leftmost in the highest bit: x = 10 is in byte 1,
            // shifted right by 5.
            if (parameters.depth == 1) {
                // Line art: a set bit is black.
                const bool black = (line[x / 8] >> (7 - x % 8)) & 1;
                red = green = blue = black ? 0 : 255;
            } else {
                // A pixel takes samples times bytes per sample, so 16-bit colour uses 6 bytes and
                // pixel 2 starts at byte 12 of its line.
                const int bytesPerSample = parameters.depth == 16 ? 2 : 1;
                const int samples = colour ? 3 : 1;
                const std::uint8_t* pixel = line + static_cast<std::size_t>(x) * samples *
                                                       bytesPerSample;
                // 16-bit samples are in the machine's byte order; their high byte is kept.
                const auto sample = [&](int index) -> int {
                    if (bytesPerSample == 1) return pixel[index];
                    std::uint16_t value;
                    // Copying the two bytes avoids a misaligned read; a value of 0x12FF then gives
                    // 0x12.
                    std::memcpy(&value, pixel + index * 2, 2);
                    return value >> 8;
                };
                red = sample(0);
                // Grey has a single sample, which is repeated in all three channels.
                green = colour ? sample(1) : red;
                blue = colour ? sample(2) : red;
            }
            pixels[x] = qRgb(red, green, blue);
        }
    }
    return image;
}

}  // namespace

TScanResult ScanFirstImage(const TScanDeviceChooser& chooser) {
    // Declared before the device, so it is destroyed after it: the device must be closed before
    // sane_exit.
    TSaneSession session;
    if (session.Status() != SANE_STATUS_GOOD) {
        return {{}, Failure("Scanning is not available", session.Status())};
    }
    const SANE_Device** list = nullptr;
    // SANE_FALSE asks for devices attached over the network as well as local ones.
    SANE_Status status = sane_get_devices(&list, SANE_FALSE);
    if (status != SANE_STATUS_GOOD) return {{}, Failure("No scanner could be listed", status)};
    // SANE owns the list, which ends with a null pointer; the texts are copied so that the chooser
    // works on strings of its own.
    std::vector<TScanDevice> devices;
    for (std::size_t i = 0; list != nullptr && list[i] != nullptr; ++i) {
        devices.push_back({TextOf(list[i]->name), TextOf(list[i]->vendor),
                           TextOf(list[i]->model), TextOf(list[i]->type)});
    }
    // The chooser is therefore never called with an empty list.
    if (devices.empty()) return {{}, "No scanner or camera was found."};
    const std::optional<std::string> chosen = chooser(devices);
    // An empty result, with no image and no message, tells the caller that the user cancelled. The
    // cancelled statuses below return the same.
    if (!chosen) return {};

    TSaneDevice device(*chosen);
    if (device.Status() != SANE_STATUS_GOOD) {
        return {{}, Failure(("The device " + *chosen + " could not be opened").c_str(),
                            device.Status())};
    }
    status = sane_start(device.Handle());
    if (status == SANE_STATUS_CANCELLED) return {};
    if (status != SANE_STATUS_GOOD) return {{}, Failure("The scan did not start", status)};
    SANE_Parameters parameters;
    // Asked after sane_start, because before it SANE gives only an estimate of the parameters.
    status = sane_get_parameters(device.Handle(), &parameters);
    if (status != SANE_STATUS_GOOD) return {{}, Failure("The scan did not start", status)};
    // The conversion needs all the samples of a pixel side by side, so a frame holding just one
    // colour is refused.
    if (parameters.format != SANE_FRAME_GRAY && parameters.format != SANE_FRAME_RGB) {
        return {{}, "This device scans colours in separate passes, which is not supported."};
    }
    if (parameters.depth != 1 && parameters.depth != 8 && parameters.depth != 16) {
        return {{}, "This device scans with an unsupported depth."};
    }

    std::vector<std::uint8_t> data;
    std::uint8_t buffer[32768];
    for (;;) {
        SANE_Int length = 0;
        // A read may deliver less than the buffer holds, so only length bytes are appended; the
        // end of the frame is reported as a status of its own.
        status = sane_read(device.Handle(), buffer, sizeof buffer, &length);
        if (status == SANE_STATUS_EOF) break;
        if (status == SANE_STATUS_CANCELLED) return {};
        if (status != SANE_STATUS_GOOD) return {{}, Failure("The scan failed", status)};
        data.insert(data.end(), buffer, buffer + length);
    }
    QImage image = FrameImage(parameters, data);
    if (image.isNull()) return {{}, "The device gave no image."};
    return {image, {}};
}

}  // namespace koralind::collection
