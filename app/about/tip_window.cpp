/*
 * Serves the tips of a text file block by block and remembers the place between runs. The
 * constructor reads the position from the settings file, LoadFromFile fills Lines, Execute shows a
 * dialog whose "Next Tip" leads back to NextTip, and the destructor writes the position. The
 * position is an index into Lines, not a tip number, so editing the tips file can shift where the
 * next run goes on.
 */
#include "app/about/tip_window.h"

#include <QFile>
#include <QTextStream>
#include <algorithm>
#include <exception>
#include <utility>

#include "app/about/tips_dialog.h"
#include "collection/common/ini_file.h"
#include "collection/controls/common/file_dialogs.h"

namespace koralind::app::about {
namespace {

constexpr char kSection[] = "KORALIND";
constexpr char kKey[] = "Tip";

// Text that is no number, or one too large for an int, makes stoi throw and gives 0; a negative
// number is raised to 0. The upper bound is left to NextTip, as no lines are loaded yet.
int StoredPosition(const std::string& settingsFile) {
    const std::string text = collection::TIniFile(settingsFile).ReadString(kSection, kKey, "0");
    try {
        return std::max(0, std::stoi(text));
    } catch (const std::exception&) {
        return 0;
    }
}

}  // namespace

// settingsFile_ is declared before position_ and so already holds the name when StoredPosition
// reads it; swapping the two members would break this.
TTipWindow::TTipWindow(platform::TComponent* owner, std::string settingsFile)
    : TComponent(owner),
      TipFont(QStringLiteral("Arial"), 8),
      TitleFont(QStringLiteral("Arial"), 14, QFont::Bold),
      settingsFile_(std::move(settingsFile)),
      position_(StoredPosition(settingsFile_)) {
    RunDialog = [](TTips& dialog) { dialog.exec(); };
}

TTipWindow::~TTipWindow() {
    // Losing the position only repeats a tip next time; closing the window must not fail for it.
    try {
        collection::TIniFile(settingsFile_).WriteString(kSection, kKey, std::to_string(position_));
    } catch (const std::exception&) {
    }
}

void TTipWindow::PrepareForMainWindow(const std::string& programFolder) {
    Caption = QStringLiteral("Tip for the day");
    TitleFont = QFont(QStringLiteral("Arial"));
    TitleFont.setPixelSize(19);
    TitleFont.setBold(true);
    TipFont = QFont(QStringLiteral("Arial"));
    TipFont.setPixelSize(11);
    LoadFromFile(programFolder + "/tips.txt");
}

void TTipWindow::LoadFromFile(const std::string& fileName) {
    std::string name = fileName;
    if (name.empty()) {
        const auto chosen = collection::AskOpenFile("Text files (*.txt);;All files (*)");
        if (!chosen) return;
        name = *chosen;
    }
    QFile file(QString::fromStdString(name));
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text)) return;
    // Cleared only once the file is open, so a failed open keeps the old tips.
    Lines.clear();
    QTextStream stream(&file);
    while (!stream.atEnd()) Lines.push_back(stream.readLine().toStdString());
}

// With the lines "A", "B", "", "C" and position 0, the first call gives A and B and leaves
// position 3; the second gives C and leaves 5, which the third call wraps to 0. Without any
// non-empty line the target stays empty.
void TTipWindow::NextTip(std::vector<std::string>& target) {
    target.clear();
    const int count = static_cast<int>(Lines.size());
    if (position_ >= count) position_ = 0;
    const auto skipEmpty = [&] {
        while (position_ < count && Lines[position_].empty()) ++position_;
    };
    skipEmpty();
    // Empty lines at the end lead past the last tip: the first comes next, never an empty one.
    if (position_ >= count) {
        position_ = 0;
        skipEmpty();
    }
    while (position_ < count && !Lines[position_].empty()) target.push_back(Lines[position_++]);
    // Steps over the empty line that ended the block. After the last block this goes past the end,
    // which the next call wraps.
    ++position_;
}

bool TTipWindow::Execute() {
    TTips dialog;
    dialog.setWindowTitle(Caption);
    dialog.SetFonts(TitleFont, TipFont);
    dialog.SetShowOnStart(ShowTips);
    dialog.OnNextTip = [this](std::vector<std::string>& target) { NextTip(target); };
    // The dialog starts with no text, so the first tip is fetched here, after OnNextTip is set.
    dialog.ShowNextTip();
    RunDialog(dialog);
    ShowTips = dialog.ShowOnStart();
    return ShowTips;
}

}  // namespace koralind::app::about
