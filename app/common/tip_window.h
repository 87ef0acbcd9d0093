#pragma once

#include <string>
#include <vector>

#include "platform/component.h"

namespace koralind::app {

// The tip of the day (tips): the tips text and whether tips show at start. The main window loads
// the program folder's tips.txt into it at start-up; the tip dialog itself belongs to the links
// group (app/links/), which shows it through Execute.
class TTipWindow : public platform::TComponent {
public:
    explicit TTipWindow(platform::TComponent* owner) : TComponent(owner) {}

    std::string Caption;
    bool ShowTips = false;
    std::vector<std::string> Lines;

    // Loads the file's lines when it exists; a missing file changes nothing.
    void LoadFromFile(const std::string& fileName);
};

}  // namespace koralind::app
