// The page control: its tabs are its visible pages in page order, a selection shows one page and
// asks and tells once, the focus leaves a hidden page, and docking gives a control a page.

#include <QDropEvent>
#include <QLineEdit>
#include <QTest>
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "collection/controls/common/list_error.h"
#include "collection/controls/data_aware/qx_db_edit.h"
#include "collection/controls/tabs/gs_custom_pages.h"
#include "tests/collection/support/qt_application.h"

namespace koralind::collection {
namespace {

// Tests build a page control on a form, add pages and select, move, hide, dock or remove them,
// checking that tabs, active page and events stay in step. The fixture's handlers write each
// question and click to a shared log, which tests clear before the step they measure. The flag
// allowChange gives the answer to every question. Adding pages selects none of them, so a test
// that needs an active page chooses it first.
class GSPagesTest : public testing::QtTest {
protected:
    GSPagesTest() {
        form.resize(400, 300);
        pages = new TGSPages(nullptr, &form);
        pages->setGeometry(0, 0, 400, 300);
        pages->OnClick = [this](platform::TObject*) { log.push_back("click"); };
        pages->OnChanging = [this](platform::TObject*, std::int32_t index, bool& allow) {
            log.push_back("changing " + std::to_string(index));
            allow = allowChange;
        };
    }
    // Caption and tab visibility are set before the page joins, so a hidden page never gets a tab,
    // not even briefly.
    TGSPage* AddPage(const std::string& caption, bool tabVisible = true) {
        auto* page = new TGSPage(pages);
        page->SetText(caption);
        page->SetTabVisible(tabVisible);
        page->SetPages(pages);
        return page;
    }

    QWidget form;
    // Deleted by the form as its Qt child; a test may delete it earlier, which also takes it off
    // the form.
    TGSPages* pages;
    std::vector<std::string> log;
    bool allowChange = true;
};

TEST_F(GSPagesTest, TheTabsAreThePagesWithVisibleTabsInPageOrder) {
    TGSPage* general = AddPage("General");
    TGSPage* hidden = AddPage("Hidden", false);
    TGSPage* notes = AddPage("Notes");
    EXPECT_EQ(pages->Tabs().Captions(), (std::vector<std::string>{"General", "Notes"}));
    EXPECT_EQ(pages->PageCount(), 3u);
    // Pages counts hidden ones and Tabs does not: page 1 is the hidden one, while tab 1 is Notes.
    EXPECT_EQ(pages->Pages(1), hidden);
    hidden->SetTabVisible(true);
    EXPECT_EQ(pages->Tabs().Captions(), (std::vector<std::string>{"General", "Hidden", "Notes"}));
    notes->SetText("Remarks");
    EXPECT_EQ(pages->Tabs().Strings(2), "Remarks");
    EXPECT_EQ(pages->Tabs().Objects(0), general);
    EXPECT_THROW(pages->Pages(3), EListError);
    EXPECT_THROW(pages->SetActivePageIndex(-1), EListError);
}

TEST_F(GSPagesTest, PagesStartBelowTheStripAndItsTwoPixels) {
    TGSPage* page = AddPage("General");
    pages->SetActivePage(page);
    // The strip and a gap of two pixels come off the height of 300. With the strip at the bottom
    // the page moves to 0 and keeps the same height.
    EXPECT_EQ(page->geometry().top(), pages->TabHeight() + 2);
    EXPECT_EQ(page->geometry().height(), 300 - pages->TabHeight() - 2);
    pages->SetOrientation(TGSTabOrientation::toBottom);
    EXPECT_EQ(page->geometry().top(), 0);
    EXPECT_EQ(page->geometry().height(), 300 - pages->TabHeight() - 2);
}

TEST_F(GSPagesTest, OneSelectionAsksOnChangingOnceAndRunsOnClickOnce) {
    TGSPage* first = AddPage("First");
    TGSPage* second = AddPage("Second");
    pages->SetTabIndex(1);
    // The whole log is compared, so a second question or a second click would fail the test.
    EXPECT_EQ(log, (std::vector<std::string>{"changing 1", "click"}));
    EXPECT_EQ(pages->ActivePage(), second);
    EXPECT_TRUE(second->isVisibleTo(pages));
    log.clear();
    // The second selection goes through the page instead of the tab and must give the same single
    // pair of events.
    pages->SetActivePage(first);
    EXPECT_EQ(log, (std::vector<std::string>{"changing 0", "click"}));
    EXPECT_EQ(pages->TabIndex(), 0);
    EXPECT_FALSE(second->isVisibleTo(pages));
    EXPECT_EQ(pages->ActivePageIndex(), 0);
}

TEST_F(GSPagesTest, ARefusedChangeLeavesPageTabTextAndEventsUntouched) {
    TGSPage* first = AddPage("First");
    AddPage("Second");
    pages->SetActivePage(first);
    log.clear();
    allowChange = false;
    // A real click on the second tab, so the refusal is tested on the path a user takes.
    QTest::mouseClick(pages, Qt::LeftButton, {}, pages->TabRect(1).center());
    EXPECT_EQ(pages->ActivePage(), first);
    EXPECT_EQ(pages->TabIndex(), 0);
    EXPECT_EQ(pages->Text(), "First");
    EXPECT_EQ(log, (std::vector<std::string>{"changing 1"}));
}

TEST_F(GSPagesTest, ADisabledPageCannotBeChosenWithoutAHandler) {
    // With no handler to decide, the page's enabled state does. No page was active before, so none
    // is afterwards.
    pages->OnChanging = nullptr;
    AddPage("First");
    TGSPage* second = AddPage("Second");
    second->setEnabled(false);
    pages->SetTabIndex(1);
    EXPECT_EQ(pages->ActivePage(), nullptr);
}

TEST_F(GSPagesTest, RemovingTheActivePageShowsThePageOfTheTabBefore) {
    TGSPage* first = AddPage("First");
    AddPage("Second");
    TGSPage* third = AddPage("Third");
    pages->SetActivePage(third);
    // Deleting the page is enough to remove it. Its tab was number 2, so the selection falls to
    // tab 1.
    delete third;
    EXPECT_EQ(pages->PageCount(), 2u);
    EXPECT_EQ(pages->TabIndex(), 1);
    EXPECT_EQ(pages->ActivePage(), pages->Pages(1));
    // Detaching a page without deleting it must move the selection in the same way.
    pages->Pages(1)->SetPages(nullptr);
    EXPECT_EQ(pages->ActivePage(), first);
}

TEST_F(GSPagesTest, MovingAPageKeepsItsTabSelectedAndShown) {
    AddPage("A");
    TGSPage* b = AddPage("B");
    AddPage("C");
    pages->SetActivePage(b);
    // B goes from tab 1 to tab 0. The selection follows the page, not the number, which would now
    // point to A.
    b->SetPageIndex(0);
    EXPECT_EQ(pages->Tabs().Captions(), (std::vector<std::string>{"B", "A", "C"}));
    EXPECT_EQ(pages->TabIndex(), 0);
    EXPECT_EQ(pages->ActivePage(), b);
    EXPECT_THROW(b->SetPageIndex(7), EListError);
}

TEST_F(GSPagesTest, HidingTheTabOfTheActivePageShowsThePageOfTheNewSelection) {
    TGSPage* first = AddPage("First");
    TGSPage* second = AddPage("Second");
    pages->SetActivePage(second);
    // The page loses its tab but stays in the page list, so the count below is still 2.
    second->SetTabVisible(false);
    EXPECT_EQ(pages->ActivePage(), first);
    EXPECT_EQ(pages->PageCount(), 2u);
    // A page without a tab can still be shown; no tab is selected then.
    pages->SetActivePage(second);
    EXPECT_EQ(pages->ActivePage(), second);
    EXPECT_EQ(pages->TabIndex(), -1);
}

TEST_F(GSPagesTest, TheFocusMovesFromTheHiddenPageToTheFirstControlOfTheShownOne) {
    TGSPage* first = AddPage("First");
    TGSPage* second = AddPage("Second");
    auto* editOnFirst = new QLineEdit(first->Content());
    auto* editOnSecond = new QLineEdit(second->Content());
    form.show();
    pages->SetActivePage(first);
    editOnFirst->setFocus();
    // The form's own focus widget is asked, since it is kept even when the window is not active.
    ASSERT_EQ(form.focusWidget(), editOnFirst);
    pages->SetActivePage(second);
    EXPECT_EQ(form.focusWidget(), editOnSecond);
}

TEST_F(GSPagesTest, OnShowAndOnHideFollowThePage) {
    TGSPage* first = AddPage("First");
    TGSPage* second = AddPage("Second");
    std::vector<std::string> shown;
    first->OnHide = [&](platform::TObject*) { shown.push_back("hide first"); };
    second->OnShow = [&](platform::TObject*) { shown.push_back("show second"); };
    pages->SetActivePage(first);
    pages->SetActivePage(second);
    // The new page is shown before the old one is hidden, so the control is never without a page
    // in between.
    EXPECT_EQ(shown, (std::vector<std::string>{"show second", "hide first"}));
}

// Qt hands a drop only to the target of a running drag; the test delivers it directly.
class DockingPages : public TGSPages {
public:
    using TGSPages::TGSPages;
    // dropEvent is protected in Qt, so a derived class is needed to call it.
    void Drop(QDropEvent& event) { dropEvent(&event); }
};

TEST_F(GSPagesTest, AControlDroppedOnTheStripOfADockSiteGetsAPage) {
    DockingPages site(nullptr, &form);
    site.setGeometry(0, 0, 400, 300);
    auto* first = new TGSPage(&site);
    first->SetText("First");
    first->SetPages(&site);
    // Docking has to be switched on for this control before it takes any drop.
    site.SetDockSite(true);
    TQXDBEdit edit(nullptr);
    edit.SetText("Docked");
    // Docking switches the drag mode to manual, and undocking must bring this one back.
    edit.SetDragMode(TDragMode::dmAutomatic);
    const QPoint onStrip = site.TabStripRect().center();
    TControlDragData data(edit);
    QDropEvent drop(onStrip, Qt::MoveAction, &data, Qt::LeftButton, Qt::NoModifier);
    site.Drop(drop);
    ASSERT_EQ(site.PageCount(), 2u);
    TGSPage* page = site.Pages(1);
    EXPECT_EQ(page->Text(), "Docked");
    EXPECT_EQ(page->DockedControl(), &edit);
    EXPECT_EQ(site.ActivePage(), page);
    EXPECT_EQ(edit.DragMode(), TDragMode::dmManual);

    // The page goes on following the docked control's text, so its tab changes too.
    edit.SetText("Renamed");
    EXPECT_EQ(site.Tabs().Strings(1), "Renamed");

    // Dropped below the strip, or docked already: refused.
    TQXDBEdit other(nullptr);
    TControlDragData otherData(other);
    // 200 pixels down lies in the page area, not on the strip.
    QDropEvent below(QPoint(50, 200), Qt::MoveAction, &otherData, Qt::LeftButton, Qt::NoModifier);
    site.Drop(below);
    // The same control again, this time on the strip: it already has a page and must not get a
    // second one.
    QDropEvent again(onStrip, Qt::MoveAction, &data, Qt::LeftButton, Qt::NoModifier);
    site.Drop(again);
    EXPECT_EQ(site.PageCount(), 2u);

    // Undocking removes the page made for the control and leaves the control alive without a
    // parent.
    site.UndockClient(edit);
    EXPECT_EQ(site.PageCount(), 1u);
    EXPECT_EQ(edit.parentWidget(), nullptr);
    EXPECT_EQ(edit.DragMode(), TDragMode::dmAutomatic);
}

TEST_F(GSPagesTest, APageControlBeingDestroyedLetsGoOfItsPages) {
    // Has no component owner, unlike the page AddPage creates, so the two reach the page control's
    // destruction by different kinds of ownership.
    auto* outside = new TGSPage(nullptr);
    AddPage("Owned");
    outside->SetPages(pages);
    delete pages;
    // The page control's Qt children went with it; the page it did not own as component did too.
    EXPECT_TRUE(form.findChildren<TGSPage*>().empty());
}

}  // namespace
}  // namespace koralind::collection
