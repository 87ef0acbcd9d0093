#pragma once

#include <QDialog>

class QTextBrowser;

namespace koralind::app {

// The preview over the whole screen: a borderless black window that borrows the viewer for as
// long as it is shown and gives it back to its place afterwards. Escape released in the viewer,
// or the right mouse button released on it, closes the window.
class TFullScreenView : public QDialog {
public:
    TFullScreenView(QTextBrowser& viewer, QWidget* parent);
    ~TFullScreenView() override;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QTextBrowser& viewer_;
    QWidget* home_;
    int homeIndex_;
};

}  // namespace koralind::app
