#include "app/program/scroll_bar_style.h"

#include <QApplication>
#include <QPainter>
#include <QStyleFactory>
#include <QStyleOptionSlider>

namespace koralind::app {
namespace {

// A one-pixel frame drawn as four solid fills: a pen would go through the span blender.
void FillFrame(QPainter& painter, const QRect& rect, const QColor& colour) {
    painter.fillRect(QRect(rect.left(), rect.top(), rect.width(), 1), colour);
    painter.fillRect(QRect(rect.left(), rect.bottom(), rect.width(), 1), colour);
    painter.fillRect(QRect(rect.left(), rect.top(), 1, rect.height()), colour);
    painter.fillRect(QRect(rect.right(), rect.top(), 1, rect.height()), colour);
}

}  // namespace

TScrollBarStyle::TScrollBarStyle(QStyle* platformStyle) : QProxyStyle(platformStyle) {}

void TScrollBarStyle::drawComplexControl(ComplexControl control, const QStyleOptionComplex* option,
                                         QPainter* painter, const QWidget* widget) const {
    const auto* bar = qstyleoption_cast<const QStyleOptionSlider*>(option);
    if (control != CC_ScrollBar || bar == nullptr) {
        QProxyStyle::drawComplexControl(control, option, painter, widget);
        return;
    }
    // Shades of the button colour, as the desktop styles shade their scroll bars: a page may
    // colour its window role (a tab page's body) without meaning its scroll bars.
    const QColor face = bar->palette.button().color();
    const QRect groove = subControlRect(CC_ScrollBar, bar, SC_ScrollBarGroove, widget);
    if (bar->subControls & (SC_ScrollBarGroove | SC_ScrollBarAddPage | SC_ScrollBarSubPage)) {
        painter->fillRect(groove, face.darker(104));
        // The edge toward the scrolled content, as the gradient styles draw it.
        const QRect edge = bar->orientation == Qt::Vertical
                               ? QRect(groove.left(), groove.top(), 1, groove.height())
                               : QRect(groove.left(), groove.top(), groove.width(), 1);
        painter->fillRect(edge, face.darker(127));
    }
    const QRect handle = subControlRect(CC_ScrollBar, bar, SC_ScrollBarSlider, widget);
    if ((bar->subControls & SC_ScrollBarSlider) && handle.isValid() &&
        bar->maximum > bar->minimum) {
        const bool pressed =
            (bar->activeSubControls & SC_ScrollBarSlider) && (bar->state & State_Sunken);
        const bool hovered =
            (bar->activeSubControls & SC_ScrollBarSlider) && (bar->state & State_MouseOver);
        painter->fillRect(handle, pressed   ? face.darker(108)
                                  : hovered ? face.lighter(106)
                                            : face.lighter(103));
        FillFrame(*painter, handle, face.darker(122));
    }
    QStyleOptionSlider arrows = *bar;
    arrows.subControls &= SC_ScrollBarAddLine | SC_ScrollBarSubLine;
    QProxyStyle::drawComplexControl(control, &arrows, painter, widget);
}

void UseProgramStyle(QApplication& application) {
    if (dynamic_cast<TScrollBarStyle*>(application.style()) != nullptr) return;
    QStyle* platformStyle = QStyleFactory::create(application.style()->name());
    application.setStyle(new TScrollBarStyle(platformStyle));
}

}  // namespace koralind::app
