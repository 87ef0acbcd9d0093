#pragma once

#include <string>

namespace koralind::app {

// Whether the window can be shown: a display (DISPLAY, WAYLAND_DISPLAY) or a Qt platform chosen
// by QT_QPA_PLATFORM. Without one Qt would abort with its own plugin message; the program says
// instead what is missing and how to run it. Empty when the window can be shown; the arguments
// are the three variables' values, null when unset.
std::string MissingDisplayMessage(const char* display, const char* waylandDisplay,
                                  const char* qtPlatform);

}  // namespace koralind::app
