#pragma once

#include <QDialog>
#include <functional>
#include <string>
#include <vector>

class QCheckBox;
class QLabel;
class QPlainTextEdit;

namespace koralind::app::about {

// The tip of the day dialog: the title "Did you know...", the tip, the check box "Show tips on
// start", and "Next Tip" and "Close".
class TTips : public QDialog {
    Q_OBJECT

public:
    explicit TTips(QWidget* parent = nullptr);

    void SetFonts(const QFont& title, const QFont& tip);
    bool ShowOnStart() const;
    void SetShowOnStart(bool show);
    QString TipText() const;
    // "Next Tip": the next tip replaces the shown one.
    void ShowNextTip();

    // Fills the lines with the next tip.
    std::function<void(std::vector<std::string>& target)> OnNextTip;

private:
    QLabel* title_;
    QPlainTextEdit* tip_;
    QCheckBox* showOnStart_;
};

}  // namespace koralind::app::about
