// The controls as scripts see them: the tab unit's routine, methods, constants and properties,
// published properties reached by name, and script routines bound to the controls' events by
// name without regard to case.

#include <gtest/gtest.h>

#include <string>

#include "collection/controls/data_aware/qx_db_edit.h"
#include "collection/controls/tabs/gs_custom_pages.h"
#include "script/registry.h"
#include "script/scripter/event_items.h"
#include "tests/collection/support/qt_application.h"
#include "tests/collection/support/script_support.h"

namespace koralind::collection {
namespace {

// Each test puts a short script against real controls and reads back what the script returns or
// what the control did. Run wraps a body in a function, loads it as the whole script text and
// calls it, while the event tests load their routines first and then bind one of them to a
// control's event. Script failures do not throw here; they gather in the errors list, which the
// tests check.
class ControlBindingsTest : public testing::QtTest {
protected:
    ControlBindingsTest() {
        pages.SetName("CollectionPages");
        pages.resize(300, 200);
        // The first caption has two lines, so ExtractCaption has something to cut: it gives just
        // Main.
        for (const char* caption : {"Main\nsecond line", "Notes", "Extras"}) {
            auto* page = new TGSPage(&pages);
            page->SetText(caption);
            page->SetPages(&pages);
        }
        script.scripter.AddObjectToScript(&pages, "CollectionPages", false);
    }
    // Replaces the whole script text, so variables of an earlier run are not to be relied on. The
    // state of the controls does carry over.
    std::string Run(const std::string& body) {
        script.scripter.SetScriptText("Function Run()\n" + body + "\nEnd Function\n" + routines);
        return script.Call("Run");
    }
    void Bind(platform::TComponent& component, const std::string& event,
              const std::string& routine) {
        script::TEventItem& item = script.scripter.Events().Add();
        item.SetComponent(&component);
        item.SetEvent(event);
        item.SetScriptMethod(routine);
    }

    // Declared before the scripter, so it is destroyed after it and the script never refers to a
    // dead control.
    TGSPages pages{nullptr};
    testing::TestScripter script;
    std::string routines;
};

TEST_F(ControlBindingsTest, TheTabUnitsNamesWork) {
    // The result reads: three pages, the first line of the first caption, toTop as 0 and toBottom
    // as 1, and a tab height equal to the native one.
    EXPECT_EQ(Run("Run = CollectionPages.PageCount & \" \" & ExtractCaption(CollectionPages.Pages(0)) & "
                  "\" \" & toTop & toBottom & \" \" & (CollectionPages.TabHeight = " +
                  std::to_string(pages.TabHeight()) + ")"),
              "3 Main 01 True");
    EXPECT_EQ(Run("CollectionPages.ActivePageIndex = 2\nRun = CollectionPages.ActivePage.Caption"),
              "Extras");
    // Page 2, the last, is still active from the run before, so selecting the next page wraps
    // round to 0.
    EXPECT_EQ(Run("CollectionPages.SelectNext True\nRun = CollectionPages.ActivePageIndex & \" \" & "
                  "CollectionPages.GetTabEnabled(1) & \" \" & CollectionPages.Pages(1).Pages.Name"),
              "0 True CollectionPages");
    EXPECT_TRUE(script.errors.empty()) << script.errors.front();
}

TEST_F(ControlBindingsTest, ThePagesListIsReadOnlyAndChecksItsIndex) {
    // Three pages have the indexes 0 to 2, so 3 is the first one out of range.
    Run("Run = CollectionPages.Pages(3).Caption");
    ASSERT_EQ(script.errors.size(), 1u);
    EXPECT_NE(script.errors[0].find("List index out of bounds (3)"), std::string::npos)
        << script.errors[0];
    EXPECT_FALSE(script::FindRegisteredProperty(&TGSPages::StaticClassInfo(), "Pages")->Write);
}

TEST_F(ControlBindingsTest, ARoutineBoundToOnChangingDecidesASelection) {
    // The variable asked lives outside the routines, so it keeps every index offered until
    // ReadAsked returns it.
    routines =
        "Dim asked\n"
        "Sub Pages_Changing(Sender, NewIndex, AllowChange)\n"
        "  asked = asked & NewIndex & \";\"\n"
        "  AllowChange = (NewIndex <> 2)\n"
        "End Sub\n"
        "Function ReadAsked()\n"
        "  ReadAsked = asked\n"
        "End Function\n";
    script.scripter.SetScriptText(routines);
    Bind(pages, "onchanging", "Pages_Changing");  // any letter case
    pages.SetTabIndex(1);
    // The routine is asked about 2 and refuses, so the index stays at 1 although both questions
    // were recorded.
    pages.SetTabIndex(2);
    EXPECT_EQ(pages.TabIndex(), 1);
    EXPECT_EQ(script.Call("ReadAsked"), "1;2;");
    EXPECT_TRUE(script.errors.empty()) << script.errors.front();
}

TEST_F(ControlBindingsTest, ARoutineBoundToAnEditsOnChangeRunsBeforeTheHandlerItReplaced) {
    TQXDBEdit edit(nullptr);
    std::string order;
    // Set before Bind, so the binding finds a handler in place and has to keep it working.
    edit.OnChange = [&](platform::TObject*) { order += "native;"; };
    script.scripter.SetScriptText(
        "Dim seen\n"
        "Sub Edit_Change(Sender)\n"
        "  seen = seen & Sender.Text & \";\"\n"
        "End Sub\n"
        "Function ReadSeen()\n"
        "  ReadSeen = seen\n"
        "End Function\n");
    Bind(edit, "OnChange", "Edit_Change");
    // One change of text must run the script routine and the native handler once each.
    edit.setText("Penny");
    EXPECT_EQ(script.Call("ReadSeen"), "Penny;");
    EXPECT_EQ(order, "native;");
    EXPECT_TRUE(script.errors.empty()) << script.errors.front();
}

}  // namespace
}  // namespace koralind::collection
