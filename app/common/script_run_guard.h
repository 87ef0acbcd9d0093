#pragma once

#include <QObject>
#include <chrono>

class QWidget;

namespace koralind::script {
class TQXScripter;
}

namespace koralind::app {

// A script the program runs on the user-interface thread (an add-in, a report) must not take the
// window with it when it never returns. While a guard lives, the script run by the scripter ends
// with an error that says why, through the scripter's stop, when
// - it runs longer than the time budget (zero: no budget), or
// - Escape is pressed in any window of the program; a script sees the key only while it lets
//   events through (Delay, a message box), so the budget is the stop that always comes.
// Closing the window meanwhile stops the script too, and the window closes once the script has
// returned instead of under the running script's feet.
class TScriptRunGuard : public QObject {
public:
    TScriptRunGuard(script::TQXScripter& scripter, QWidget& window,
                    std::chrono::milliseconds budget);
    ~TScriptRunGuard() override;
    TScriptRunGuard(const TScriptRunGuard&) = delete;
    TScriptRunGuard& operator=(const TScriptRunGuard&) = delete;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    script::TQXScripter& scripter_;
    QWidget& window_;
    std::chrono::milliseconds previousBudget_;
    bool closeAsked_ = false;
};

}  // namespace koralind::app
