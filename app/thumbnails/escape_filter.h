#pragma once

#include <QObject>

namespace koralind::app {

// While a long job runs on the user-interface thread, the window's pending events are let through
// between its steps (painting, timers), but the user's input is not: a key, a click or a close
// could start a command that re-enters the job. The Escape key is noted instead, for the job to
// cancel. Installed on the application for its lifetime.
class TEscapeFilter : public QObject {
public:
    explicit TEscapeFilter(bool& escPressed);
    ~TEscapeFilter() override;

    // Processes the pending events; true when Escape was pressed since the watch began.
    bool Poll();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    bool& escPressed_;
};

}  // namespace koralind::app
