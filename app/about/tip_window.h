#pragma once

#include <QFont>
#include <functional>
#include <string>
#include <vector>

#include "platform/component.h"

namespace koralind::app::about {

class TTips;

// The tip of the day, kept by the main window (its `tips`): the tips text and the position of
// the next tip, which survives runs as key "Tip" of section [KORALIND] in the settings file. A
// tip is a block of non-empty lines; each shown tip, also one shown with "Next Tip", advances
// the position by one tip. A component, so that scripts find it by its name.
class TTipWindow : public platform::TComponent {
public:
    // settingsFile: the file keeping the position, read now and written when destroyed; a bare
    // name is taken in the user's configuration folder.
    explicit TTipWindow(platform::TComponent* owner = nullptr,
                        std::string settingsFile = "koralind.INI");
    ~TTipWindow() override;

    QString Caption;
    bool ShowTips = false;
    std::vector<std::string> Lines;
    QFont TipFont;
    QFont TitleFont;

    int Position() const { return position_; }

    // As the main window has it: captioned "Tip for the day", Arial at 19 pixels bold and 11
    // pixels, with the tips of "tips.txt" in the program folder.
    void PrepareForMainWindow(const std::string& programFolder);

    // The tips from a text file; an empty name asks for the file. A file that does not exist
    // leaves the tips as they are.
    void LoadFromFile(const std::string& fileName);
    // The next tip into target, replacing what it held.
    void NextTip(std::vector<std::string>& target);
    // Shows the tips dialog modally with the next tip; answers the new ShowTips.
    bool Execute();

    // Shows the dialog modally; tests work it without showing it.
    std::function<void(TTips& dialog)> RunDialog;

private:
    std::string settingsFile_;
    int position_ = 0;
};

}  // namespace koralind::app::about
