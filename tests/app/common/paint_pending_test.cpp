// A long step shows its progress by painting what changed, at once, without drawing the rest of
// the window again.

#include "app/common/paint_pending.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QLabel>
#include <QTest>
#include <QVBoxLayout>
#include <QWidget>

#include "tests/collection/support/qt_application.h"

namespace koralind::app {
namespace {

// A panel that counts its paints.
class TCountedPanel : public QWidget {
public:
    int Paints = 0;

protected:
    void paintEvent(QPaintEvent*) override { ++Paints; }
};

TEST(PaintPendingTest, PaintsTheChangedPanelAloneAndAtOnce) {
    collection::testing::EnsureApplication();
    QWidget window;
    auto* layout = new QVBoxLayout(&window);
    auto* changed = new TCountedPanel;
    auto* unchanged = new TCountedPanel;
    auto* label = new QLabel(QStringLiteral("Opening"));
    layout->addWidget(changed);
    layout->addWidget(unchanged);
    layout->addWidget(label);
    window.resize(300, 300);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    QCoreApplication::processEvents();
    const int changedBefore = changed->Paints;
    const int unchangedBefore = unchanged->Paints;

    changed->update();
    PaintPendingNow(*label);

    EXPECT_EQ(changed->Paints, changedBefore + 1);
    EXPECT_EQ(unchanged->Paints, unchangedBefore);
    PaintPendingNow(window);
    EXPECT_EQ(changed->Paints, changedBefore + 1) << "nothing was left to paint";
}

}  // namespace
}  // namespace koralind::app
