// The program's scroll bars: the groove and the handle in flat shades of the button colour where
// the platform style puts them, the arrows left to the platform style.

#include "app/program/scroll_bar_style.h"

#include <gtest/gtest.h>

#include <QImage>
#include <QPalette>
#include <QScrollBar>
#include <QStyleFactory>
#include <QStyleOptionSlider>

#include "tests/collection/support/qt_application.h"

namespace koralind::app {
namespace {

struct TBarCase {
    Qt::Orientation Orientation;
    int Maximum;
};

class ScrollBarStyleTest : public ::testing::TestWithParam<TBarCase> {
protected:
    ScrollBarStyleTest() { collection::testing::EnsureApplication(); }
};

QPoint Centre(const QRect& rect) {
    return rect.topLeft() + QPoint(rect.width() / 2, rect.height() / 2);
}

TEST_P(ScrollBarStyleTest, GrooveAndHandleAreFlatWhereThePlatformStylePutsThem) {
    const TBarCase& barCase = GetParam();
    TScrollBarStyle style(QStyleFactory::create(QStringLiteral("Fusion")));
    QScrollBar bar(barCase.Orientation);
    bar.setStyle(&style);
    bar.resize(barCase.Orientation == Qt::Vertical ? QSize(16, 300) : QSize(300, 16));
    bar.setRange(0, barCase.Maximum);
    bar.setPageStep(100);
    bar.setValue(barCase.Maximum / 2);
    // A tab page colours its window role; its scroll bars keep the button's shades.
    QPalette colours = bar.palette();
    colours.setColor(QPalette::Window, QColor(0x2b, 0x57, 0x97));
    bar.setPalette(colours);
    QImage image(bar.size(), QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::red);
    bar.render(&image);

    QStyleOptionSlider option;
    option.initFrom(&bar);
    option.orientation = bar.orientation();
    option.minimum = bar.minimum();
    option.maximum = bar.maximum();
    option.sliderPosition = bar.sliderPosition();
    option.sliderValue = bar.value();
    option.pageStep = bar.pageStep();
    option.singleStep = bar.singleStep();
    option.subControls = QStyle::SC_All;
    const QColor face = option.palette.button().color();
    const QRect handle =
        style.subControlRect(QStyle::CC_ScrollBar, &option, QStyle::SC_ScrollBarSlider, &bar);
    const QRect beforeHandle =
        style.subControlRect(QStyle::CC_ScrollBar, &option, QStyle::SC_ScrollBarSubPage, &bar);
    const QRect arrow =
        style.subControlRect(QStyle::CC_ScrollBar, &option, QStyle::SC_ScrollBarSubLine, &bar);

    EXPECT_EQ(image.pixel(Centre(beforeHandle)), face.darker(104).rgb());
    if (barCase.Maximum > 0) {
        EXPECT_EQ(image.pixel(Centre(handle)), face.lighter(103).rgb());
        EXPECT_EQ(image.pixel(handle.topLeft()), face.darker(122).rgb());
    } else {
        EXPECT_EQ(image.pixel(Centre(handle)), face.darker(104).rgb())
            << "a bar with nothing to scroll shows no handle";
    }
    // The arrow button is the platform style's: painted, and not in the groove's colour.
    EXPECT_NE(image.pixel(Centre(arrow)), QColor(Qt::red).rgb());
    EXPECT_NE(image.pixel(Centre(arrow)), face.darker(104).rgb());
}

INSTANTIATE_TEST_SUITE_P(Orientations, ScrollBarStyleTest,
                         ::testing::Values(TBarCase{Qt::Vertical, 1000},
                                           TBarCase{Qt::Horizontal, 1000},
                                           TBarCase{Qt::Vertical, 0}));

}  // namespace
}  // namespace koralind::app
