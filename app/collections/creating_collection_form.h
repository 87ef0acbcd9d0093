#pragma once

#include <QDialog>
#include <string>

class QLabel;

namespace koralind::app {

// The busy window of long collection steps: a small always-on-top window without border icons,
// centred on its owner, with a picture and a line of text. It shows and paints itself as soon as
// it is made, leaves the focus where it was, and goes when it is destroyed, so a failing step
// cannot leave it behind.
class TfrmCreatingCollection : public QDialog {
    Q_OBJECT
public:
    // The default caption and text are "Creating Collection" and "Creating Collection...".
    explicit TfrmCreatingCollection(QWidget* owner, const std::string& caption = {},
                                    const std::string& text = {});

    QLabel* Label1 = nullptr;
};

}  // namespace koralind::app
