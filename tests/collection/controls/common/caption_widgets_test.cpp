// The caption label and the group panel of the edit pages.

#include <gtest/gtest.h>

#include <QApplication>
#include <QMouseEvent>
#include <QPainter>
#include <QToolButton>

#include "collection/controls/common/group_panel.h"
#include "collection/controls/common/html_label.h"
#include "tests/collection/support/qt_application.h"
#include "tests/engine/io/file_test_support.h"

namespace koralind::collection {
namespace {

class CaptionWidgetsTest : public testing::QtTest {};

// The number of pixels of widget's rendering close to colour.
int PixelsOf(QWidget& widget, QColor colour) {
    QImage image(widget.size(), QImage::Format_ARGB32);
    // A new QImage holds undefined pixels, so it is filled before the widget draws on it.
    image.fill(Qt::white);
    widget.render(&image);
    int count = 0;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            const QColor pixel = image.pixelColor(x, y);
            // Each channel may differ by less than 30. For blue (0, 0, 255) a pixel of (20, 10,
            // 240) counts, while a pale edge pixel of (90, 90, 255) does not.
            if (std::abs(pixel.red() - colour.red()) < 30 &&
                std::abs(pixel.green() - colour.green()) < 30 &&
                std::abs(pixel.blue() - colour.blue()) < 30) {
                ++count;
            }
        }
    }
    return count;
}

TEST_F(CaptionWidgetsTest, TheLabelRendersItsHtmlAsText) {
    THTMLabel label(nullptr);
    label.resize(200, label.LineHeight());
    label.SetHTMLText("<b>Year</b> of <font color=\"#0000ff\">issue</font>");
    EXPECT_EQ(label.PlainText().toStdString(), "Year of issue");
    // Blue pixels show that the colour in the markup reaches the painting and that the tags are
    // not merely stripped.
    EXPECT_GT(PixelsOf(label, Qt::blue), 0);
    EXPECT_GT(label.LineHeight(), 0);
}

TEST_F(CaptionWidgetsTest, TheLabelLoadsNoPictureOrStyleFromOutside) {
    engine::test::ScratchFolder folder;
    const QString picture = QString::fromStdString(folder.Path() + "/red.png");
    QImage red(40, 40, QImage::Format_RGB32);
    red.fill(Qt::red);
    // The picture must really exist: without it nothing red could be painted and the checks below
    // would pass whatever the label does.
    ASSERT_TRUE(red.save(picture));
    const std::string url = QUrl::fromLocalFile(picture).toString().toStdString();
    // The picture is offered by URL and by plain path, as an image, a linked style sheet and a
    // background, because each takes its own way through the HTML.
    for (const std::string& html :
         {"<img src=\"" + url + "\" width=40 height=40>",
          "<img src=\"" + picture.toStdString() + "\">",
          "<link rel=\"stylesheet\" href=\"" + url + "\">Caption",
          "<div style=\"background-image: url(" + url + ")\">Caption</div>"}) {
        SCOPED_TRACE(html);
        THTMLabel label(nullptr);
        label.resize(100, 60);
        label.SetHTMLText(html);
        EXPECT_EQ(PixelsOf(label, Qt::red), 0);
    }
}

TEST_F(CaptionWidgetsTest, TheGroupPanelCollapsesToItsCaptionBar) {
    QWidget window;
    window.resize(300, 400);
    // Declared after the window, the panel is destroyed first and leaves its parent's list of
    // children. The other way round the window would delete an object that lives on the stack.
    TGroupPanel panel(nullptr, &window);
    panel.SetFullHeight(200);
    int resizes = 0;
    panel.OnResize = [&](platform::TObject*) { ++resizes; };
    window.show();
    QApplication::processEvents();
    EXPECT_EQ(panel.height(), 200);

    panel.CollapseButton().click();
    QApplication::processEvents();
    EXPECT_FALSE(panel.Expanded());
    EXPECT_LT(panel.height(), 30);
    // Collapsing changes the widget's height but not the remembered full height, which is what
    // expanding restores.
    EXPECT_EQ(panel.FullHeight(), 200);
    panel.SetExpanded(true);
    QApplication::processEvents();
    EXPECT_EQ(panel.height(), 200);
    // At least one resize each for collapsing and expanding; showing the window may add more, so
    // the count is a lower bound.
    EXPECT_GE(resizes, 2);
}

// The same drag is sent to both kinds of panel. It starts at y = 98, two pixels above the bottom
// of a panel 100 high, and ends at 148. Those 50 pixels make a resizable panel 150 high and leave
// the other at 100.
TEST_F(CaptionWidgetsTest, TheUserDragsTheBottomEdgeOnlyOfAResizablePanel) {
    for (const bool resizable : {false, true}) {
        SCOPED_TRACE(resizable);
        TGroupPanel panel(nullptr);
        panel.resize(300, 100);
        panel.SetFullHeight(100);
        panel.SetUserResizable(resizable);
        const QPointF edge(150, 98);
        QMouseEvent press(QEvent::MouseButtonPress, edge, edge, Qt::LeftButton, Qt::LeftButton,
                          Qt::NoModifier);
        QApplication::sendEvent(&panel, &press);
        const QPointF lower(150, 148);
        // As Qt reports a move, no button caused the event but the left one is held; the release
        // below names the left button and holds none.
        QMouseEvent move(QEvent::MouseMove, lower, lower, Qt::NoButton, Qt::LeftButton,
                         Qt::NoModifier);
        // sendEvent delivers at once, so the events can live on the stack and the height can be
        // checked without running the event loop.
        QApplication::sendEvent(&panel, &move);
        QMouseEvent release(QEvent::MouseButtonRelease, lower, lower, Qt::LeftButton, Qt::NoButton,
                            Qt::NoModifier);
        QApplication::sendEvent(&panel, &release);
        EXPECT_EQ(panel.FullHeight(), resizable ? 150 : 100);
    }
}

}  // namespace
}  // namespace koralind::collection
