#pragma once

#include <QProxyStyle>

class QApplication;

namespace koralind::app {

// The program's style: the platform's own, but for the groove and the handle of a scroll bar,
// which it fills in flat shades of the button colour. The desktop's styles paint them with
// gradients, and Qt spreads a gradient taller than about a hundred pixels over its thread pool:
// each paint of the grid's scroll bar woke pool threads several times and, on a virtual machine,
// cost the window milliseconds per repaint. The arrows stay the platform style's.
class TScrollBarStyle : public QProxyStyle {
public:
    explicit TScrollBarStyle(QStyle* platformStyle);

    void drawComplexControl(ComplexControl control, const QStyleOptionComplex* option,
                            QPainter* painter, const QWidget* widget = nullptr) const override;
};

// Gives the application the program's style over the one it has (the desktop's, or the one named
// by -style); a second call changes nothing.
void UseProgramStyle(QApplication& application);

}  // namespace koralind::app
