// The tab strip as a widget: selection with its events and its failure, the mouse, AutoMove, the
// tab-list rules, accelerators and hints.

#include <QFont>
#include <QShortcutEvent>
#include <QTest>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "collection/controls/common/list_error.h"
#include "collection/controls/tabs/gs_custom_tabs.h"
#include "tests/collection/support/qt_application.h"

namespace koralind::collection {
namespace {

// Drives a real TGSTabs widget through its setters, its tab list and simulated mouse events, and
// judges it by the selected index and an ordered log. The constructor hooks OnClick and OnChanging
// so that both append to log, and allowChange is the answer OnChanging gives, so a test refuses
// selections by setting it to false. Tests clear the log after their setup, because selecting a
// tab there already writes entries. Geometry is asked of the widget, since tab widths depend on
// the font in use.
class GSTabsTest : public testing::QtTest {
protected:
    GSTabsTest() {
        tabs.resize(400, 60);
        // The index is read when OnClick runs, so an entry "click 1" also shows that the selection
        // had already moved by then.
        tabs.OnClick = [this](platform::TObject*) { log.push_back("click " + std::to_string(tabs.TabIndex())); };
        tabs.OnChanging = [this](platform::TObject*, std::int32_t index, bool& allow) {
            log.push_back("changing " + std::to_string(index));
            allow = allowChange;
        };
    }
    void AddTabs(const std::vector<std::string>& captions) {
        for (const std::string& caption : captions) tabs.Tabs().Add(caption);
    }
    // The rectangle is the one laid out at the time of the call, so a point meant for an old
    // layout has to be taken before tabs are moved or the widget is resized.
    QPoint CentreOf(int tab) const { return tabs.TabRect(tab).center(); }

    TGSTabs tabs{nullptr};
    std::vector<std::string> log;
    bool allowChange = true;
};

TEST_F(GSTabsTest, TheStripHeightFollowsTheFont) {
    // The 8 is the 5 and the 3 that the layout test adds around the text: a text 13 high gives a
    // strip of 21.
    EXPECT_EQ(tabs.TabHeight(), tabs.fontMetrics().height() + 8);
    QFont larger = tabs.font();
    larger.setPixelSize(30);
    tabs.setFont(larger);
    EXPECT_EQ(tabs.TabHeight(), tabs.fontMetrics().height() + 8);
}

TEST_F(GSTabsTest, ASelectionAsksOnceRunsOnClickOnceAndTakesTheCaption) {
    AddTabs({"One", "Two", "Three"});
    EXPECT_EQ(tabs.TabIndex(), -1);  // adding tabs selects none
    tabs.SetTabIndex(1);
    EXPECT_EQ(log, (std::vector<std::string>{"changing 1", "click 1"}));
    EXPECT_EQ(tabs.Text(), "Two");
    log.clear();
    // Selecting the tab that is already selected is silent: it neither asks OnChanging nor runs
    // OnClick.
    tabs.SetTabIndex(1);
    EXPECT_TRUE(log.empty());

    // A refusal still logs the question, but no click follows, and both index and caption stay
    // with tab 1.
    allowChange = false;
    tabs.SetTabIndex(2);
    EXPECT_EQ(log, (std::vector<std::string>{"changing 2"}));
    EXPECT_EQ(tabs.TabIndex(), 1);
    EXPECT_EQ(tabs.Text(), "Two");
}

TEST_F(GSTabsTest, AnIndexOutsideTheTabsFailsBeforeAnythingChanges) {
    AddTabs({"One", "Two"});
    tabs.SetTabIndex(0);
    log.clear();
    try {
        tabs.SetTabIndex(5);
        FAIL() << "no error";
    } catch (const EListError& error) {
        EXPECT_STREQ(error.what(), "List index out of bounds (5)");
    }
    // -1 is what TabIndex reports when nothing is selected, yet it is not accepted as a value to
    // set.
    EXPECT_THROW(tabs.SetTabIndex(-1), EListError);
    EXPECT_EQ(tabs.TabIndex(), 0);
    // The empty log shows that the range is checked before OnChanging is asked.
    EXPECT_TRUE(log.empty());
}

TEST_F(GSTabsTest, WithoutAHandlerADisabledTabCannotBeSelectedWithOneItCan) {
    // The test needs a strip of its own because the fixture's already has an OnChanging handler,
    // and that handler would decide in place of GetTabEnabled.
    class DisabledSecond : public TGSTabs {
    public:
        using TGSTabs::TGSTabs;
        bool GetTabEnabled(int index) const override { return index != 1; }
    } strip(nullptr);
    strip.Tabs().Add("One");
    strip.Tabs().Add("Two");
    strip.SetTabIndex(1);
    // The refusal is quiet: no exception, and the index keeps its initial -1.
    EXPECT_EQ(strip.TabIndex(), -1);
    // Once a handler is set its answer counts alone: tab 1 still reports itself disabled and is
    // selected all the same.
    strip.OnChanging = [](platform::TObject*, std::int32_t, bool& allow) { allow = true; };
    strip.SetTabIndex(1);
    EXPECT_EQ(strip.TabIndex(), 1);
}

TEST_F(GSTabsTest, APressSelectsTheTabAndSetsThePressedFlagEvenWhenRefused) {
    AddTabs({"One", "Two"});
    allowChange = false;
    QTest::mousePress(&tabs, Qt::LeftButton, {}, CentreOf(1));
    EXPECT_EQ(tabs.TabIndex(), -1);
    EXPECT_TRUE(tabs.Pressed());
    QTest::mouseRelease(&tabs, Qt::LeftButton, {}, CentreOf(1));
    // x 390 is still inside the widget, which is 400 wide, but right of the two short tabs, so the
    // press hits no tab and the flag is cleared.
    QTest::mousePress(&tabs, Qt::LeftButton, {}, QPoint(390, 10));  // beside the tabs
    EXPECT_FALSE(tabs.Pressed());
    QTest::mouseRelease(&tabs, Qt::LeftButton, {}, QPoint(390, 10));

    allowChange = true;
    QTest::mouseClick(&tabs, Qt::RightButton, {}, CentreOf(1));
    EXPECT_EQ(tabs.TabIndex(), 1);  // any button
}

TEST_F(GSTabsTest, AutoMoveSwapsTheDraggedTabAgainstTheWidthsSnapshot) {
    // The captions differ greatly in width, so the borders between tabs shift when the first two
    // change places.
    AddTabs({"A", "Much longer caption", "C"});
    tabs.SetTabIndex(0);
    tabs.SetAutoMove(true);
    std::vector<std::string> moves;
    tabs.OnMoved = [&](platform::TObject*, std::int32_t oldIndex, std::int32_t newIndex) {
        moves.push_back(std::to_string(oldIndex) + ">" + std::to_string(newIndex));
    };
    // Taken before the press, so it is the centre of the long tab in the order the drag starts
    // with.
    const QPoint overSecond = CentreOf(1);
    QTest::mousePress(&tabs, Qt::LeftButton, {}, CentreOf(0));
    // Drops the entries of the first selection, so that what is left in the log can only come from
    // the move.
    log.clear();
    // A move changes no button, hence NoButton as its cause, while LeftButton in the held buttons
    // marks it as a drag.
    QMouseEvent move(QEvent::MouseMove, overSecond, tabs.mapToGlobal(overSecond), Qt::NoButton,
                     Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(&tabs, &move);
    EXPECT_EQ(tabs.Tabs().Captions(), (std::vector<std::string>{"Much longer caption", "A", "C"}));
    EXPECT_EQ(tabs.TabIndex(), 1);
    // The event reports the tab that was pushed aside, from 1 to 0, and not the dragged one, which
    // went from 0 to 1.
    EXPECT_EQ(moves, (std::vector<std::string>{"1>0"}));
    EXPECT_TRUE(log.empty());  // no OnChanging, no OnClick
    QTest::mouseRelease(&tabs, Qt::LeftButton, {}, overSecond);
}

TEST_F(GSTabsTest, LeavingTheStripWhilePressedStartsATabDrag) {
    AddTabs({"One"});
    int drags = 0;
    tabs.OnTabDrag = [&](platform::TObject*) { ++drags; };
    QTest::mousePress(&tabs, Qt::LeftButton, {}, CentreOf(0));
    // The point lies below the tabs but within the widget's height of 60: leaving the strip is
    // enough, the pointer need not leave the control.
    const QPoint below(20, 50);
    QMouseEvent move(QEvent::MouseMove, below, tabs.mapToGlobal(below), Qt::NoButton,
                     Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(&tabs, &move);
    EXPECT_EQ(drags, 1);
    QTest::mouseRelease(&tabs, Qt::LeftButton, {}, below);
}

TEST_F(GSTabsTest, TheTabListKeepsTheSelectionInStep) {
    AddTabs({"A", "B", "C"});
    tabs.SetTabIndex(1);
    // The list becomes New, A, B, C, so B moves from 1 to 2 and the selection moves with it.
    tabs.Tabs().Insert(0, "New");
    EXPECT_EQ(tabs.TabIndex(), 2);  // the same tab
    EXPECT_EQ(tabs.Tabs().Strings(tabs.TabIndex()), "B");

    log.clear();
    tabs.Tabs().Delete(3);  // after the selection
    EXPECT_EQ(tabs.TabIndex(), 2);
    EXPECT_TRUE(log.empty());
    tabs.Tabs().Delete(2);  // the selected tab: the one before it, and OnClick
    EXPECT_EQ(tabs.TabIndex(), 1);
    // The log holds no "changing" entry: a deletion picks the next selection without asking.
    EXPECT_EQ(log, (std::vector<std::string>{"click 1"}));
    tabs.SetTabIndex(0);
    log.clear();
    tabs.Tabs().Delete(0);  // the first: tab 0 again
    EXPECT_EQ(tabs.TabIndex(), 0);
    // The index stays 0 but now means another tab, so OnClick runs although the number is
    // unchanged.
    EXPECT_EQ(log, (std::vector<std::string>{"click 0"}));
    tabs.Tabs().Delete(0);
    EXPECT_EQ(tabs.TabIndex(), -1);

    AddTabs({"X", "Y"});
    tabs.SetTabIndex(1);
    tabs.Tabs().Clear();
    EXPECT_EQ(tabs.TabIndex(), -1);
}

TEST_F(GSTabsTest, AssigningTabsSelectsTheFirst) {
    // Unlike adding captions one by one, which selects nothing, assigning a list selects tab 0
    // through the usual question and click.
    tabs.AssignTabs({"One", "Two"});
    EXPECT_EQ(tabs.TabIndex(), 0);
    EXPECT_EQ(log, (std::vector<std::string>{"changing 0", "click 0"}));
    // Both line endings, CR LF and a lone LF, separate captions, and no CR is left in the text.
    tabs.SetTabsText("Alpha\r\nBeta\nGamma");
    EXPECT_EQ(tabs.Tabs().Captions(), (std::vector<std::string>{"Alpha", "Beta", "Gamma"}));
    EXPECT_EQ(tabs.TabIndex(), 0);
}

TEST_F(GSTabsTest, SelectNextWraps) {
    struct Case {
        std::vector<std::string> captions;
        int start;
        bool forward;
        int expected;
    } cases[] = {
        {{"A", "B", "C"}, 2, true, 0},
        {{"A", "B", "C"}, -1, false, 2},
        {{"A", "B", "C"}, 0, false, 2},
        {{"A"}, 0, true, 0},
    };
    for (const Case& c : cases) {
        // Clearing also resets the selection to -1, the only way to reach the case that starts at
        // -1, as SetTabIndex rejects that value.
        tabs.Tabs().Clear();
        AddTabs(c.captions);
        if (c.start >= 0) tabs.SetTabIndex(c.start);
        tabs.SelectNext(c.forward);
        EXPECT_EQ(tabs.TabIndex(), c.expected) << c.start << " " << c.forward;
    }
}

TEST_F(GSTabsTest, AcceleratorsSelectTheirTab) {
    AddTabs({"&Items", "&Tools", "Ex&tras"});
    // Both "&Tools" and "Ex&tras" answer to t; the first in the list wins, and case does not
    // matter.
    EXPECT_TRUE(tabs.DialogChar(QChar(u't')));
    EXPECT_EQ(tabs.TabIndex(), 1);
    EXPECT_FALSE(tabs.DialogChar(QChar(u'z')));
    // The event is sent directly to the widget, so no shortcut has to be registered and the id can
    // be 0.
    QShortcutEvent shortcut(QKeySequence(Qt::ALT | Qt::Key_I), 0);
    QApplication::sendEvent(&tabs, &shortcut);
    EXPECT_EQ(tabs.TabIndex(), 0);
}

TEST_F(GSTabsTest, AHintShowsTheWholeCaptionOfTheTabUnderThePointer) {
    // 120 less 5 on each side leaves 110 pixels for both tabs, too few for the long caption.
    tabs.resize(120, 40);
    AddTabs({"A very long caption that is cut", "Short"});
    std::string text;
    QRect rect;
    ASSERT_TRUE(tabs.HintAt(CentreOf(0), text, rect));
    EXPECT_EQ(text, "A very long caption that is cut");
    EXPECT_EQ(rect, tabs.TabRect(0));
    EXPECT_FALSE(tabs.HintAt(QPoint(60, 35), text, rect));
}

TEST_F(GSTabsTest, AControlTooNarrowForItsTabsShowsNoneAndClicksSelectNothing) {
    tabs.resize(12, 40);  // 12 - 5 - 5 = 2 pixels for 3 tabs
    AddTabs({"A", "B", "C"});
    // With fewer pixels than tabs there are no widths at all, so each tab's rectangle is empty and
    // a click finds nothing to hit.
    EXPECT_TRUE(tabs.CalcTabWidths().empty());
    EXPECT_EQ(tabs.TabRect(0), QRect());
    QTest::mouseClick(&tabs, Qt::LeftButton, {}, QPoint(7, 10));
    EXPECT_EQ(tabs.TabIndex(), -1);
}

TEST_F(GSTabsTest, PublishedEventsAreFoundWithoutRegardToCase) {
    const platform::TClassInfo& info = tabs.ClassInfo();
    // The spellings differ from the published ones in case only, and the lookup has to find each
    // of them.
    for (const char* name : {"onchanging", "ONMOVED", "OnGetImageIndex", "onclick", "tabhidden"}) {
        EXPECT_NE(info.FindProperty(name), nullptr) << name;
    }
    EXPECT_EQ(info.FindProperty("OnChanging")->TypeName, "TGSTabChangingEvent");
}

}  // namespace
}  // namespace koralind::collection
