#pragma once

#include <string>

class QWidget;

namespace koralind::collection {
class TIniFile;
}

namespace koralind::app {

// A window's position, size and state in a section of the settings file ("Left", "Top", "Width",
// "Height", "Maximized"). Restoring leaves a window whose keys are missing or make no size as it
// is, and moves no window off every screen; so does a size smaller than the window can be (the
// 100 by 30 of a dialog saved before it was ever shown). Whether the placement was restored.
void SavePlacement(collection::TIniFile& settings, const std::string& section, const QWidget& window);
bool RestorePlacement(const collection::TIniFile& settings, const std::string& section,
                      QWidget& window);

}  // namespace koralind::app
