/*
 * Returns an explanation when none of three display settings has a value, and an empty string as
 * soon as one has.
 */
#include "app/program/display_check.h"

namespace koralind::app {
namespace {

// A variable set to an empty text counts as unset.
bool Given(const char* value) {
    return value != nullptr && *value != '\0';
}

}  // namespace

std::string MissingDisplayMessage(const char* display, const char* waylandDisplay,
                                  const char* qtPlatform) {
    if (Given(display) || Given(waylandDisplay) || Given(qtPlatform)) return {};
    return "there is no display to show the window on (neither DISPLAY nor WAYLAND_DISPLAY is "
           "set). Start it from a desktop session, or on a virtual display with: xvfb-run -a "
           "koralind";
}

}  // namespace koralind::app
