#pragma once

#include <QDialog>

namespace koralind::app::about {

// "About": the program's icon, name and version, and its notice.
class TAboutBox : public QDialog {
    Q_OBJECT

public:
    explicit TAboutBox(QWidget* parent = nullptr);
};

}  // namespace koralind::app::about
