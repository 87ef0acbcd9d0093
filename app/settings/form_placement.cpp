/*
 * Writes a window's position, size and maximized state to a section of the settings and puts them
 * back. RestorePlacement checks all four numbers before it touches the window, so false means the
 * window is unchanged.
 */
#include "app/settings/form_placement.h"

#include <QGuiApplication>
#include <QScreen>
#include <QWidget>
#include <charconv>
#include <optional>

#include "app/common/window_layout.h"
#include "collection/common/ini_file.h"

namespace koralind::app {
namespace {

std::optional<int> ReadNumber(const collection::TIniFile& settings, const std::string& section,
                              const char* name) {
    const std::optional<std::string> text = settings.ReadValue(section, name);
    if (!text) return std::nullopt;
    int value = 0;
    // The whole text must be a number: "120" is read, while "120px", an empty text and a number
    // too big for int count as missing.
    const auto [end, error] = std::from_chars(text->data(), text->data() + text->size(), value);
    if (error != std::errc() || end != text->data() + text->size()) return std::nullopt;
    return value;
}

}  // namespace

void SavePlacement(collection::TIniFile& settings, const std::string& section, const QWidget& window) {
    // A maximized window's geometry is that of the filled screen, so the normal one is saved for
    // when it is restored down.
    const QRect frame = window.isMaximized() ? window.normalGeometry() : window.geometry();
    settings.WriteString(section, "Left", std::to_string(frame.x()));
    settings.WriteString(section, "Top", std::to_string(frame.y()));
    settings.WriteString(section, "Width", std::to_string(frame.width()));
    settings.WriteString(section, "Height", std::to_string(frame.height()));
    settings.WriteString(section, "Maximized", window.isMaximized() ? "True" : "False");
}

bool RestorePlacement(const collection::TIniFile& settings, const std::string& section,
                      QWidget& window) {
    const auto left = ReadNumber(settings, section, "Left");
    const auto top = ReadNumber(settings, section, "Top");
    const auto width = ReadNumber(settings, section, "Width");
    const auto height = ReadNumber(settings, section, "Height");
    // Left and Top may be negative, as on a screen to the left of the primary one; only the size
    // must be positive.
    if (!left || !top || !width || !height || *width <= 0 || *height <= 0) return false;
    const QSize smallest = window.minimumSizeHint();
    if (*width < smallest.width() || *height < smallest.height()) return false;
    const QScreen* screen = QGuiApplication::primaryScreen();
    const QRect available = screen != nullptr ? screen->availableGeometry() : QRect();
    window.setGeometry(KeepOnScreen(QRect(*left, *top, *width, *height), available));
    if (settings.ReadString(section, "Maximized", "False") == "True") {
        // Maximized after the geometry is set, so that the saved frame remains the normal size to
        // return to.
        window.setWindowState(window.windowState() | Qt::WindowMaximized);
    }
    return true;
}

}  // namespace koralind::app
