/*
 * Tests the binding of component events to script routines. An item in the scripter's Events names
 * a component, an event and a routine; once linked, an adapter takes the place of the component's
 * handler. When the event fires, the adapter runs the routine and then, if the binding says so,
 * the handler it replaced. Routines and handlers write their names to calls_, so the order of its
 * entries shows who ran and when. HookAllEvents makes the same kind of binding from recorded
 * handler names, without an item.
 */
#include "script/scripter/event_binding.h"

#include <gtest/gtest.h>

#include "platform/variant_convert.h"
#include "script/object_bridge.h"
#include "script/scripter/scripter.h"
#include "tests/script/scripter/test_components.h"
#include "tests/script/scripter/test_runner.h"

namespace koralind::script::testing {
namespace {

using platform::Variant;

class EventBindingTest : public ::testing::Test {
protected:
    void SetUp() override {
        ResetTestLanguage();
        RegisterTestComponents();
        scripter_.SetLanguage("TestScript");
        // The script declares KeyPressed too, but the loop gives behaviour to the other two; the
        // test that uses KeyPressed supplies its own.
        scripter_.SetScriptText("routine Clicked\nroutine Other\nroutine KeyPressed");
        button_->SetName("Button1");
        for (const char* name : {"Clicked", "Other"}) {
            // Captured by value, so each behaviour logs its own name. The lambdas also hold this
            // fixture's this, so they are good for the current test alone; the next SetUp resets
            // the language and replaces them.
            std::string routine = name;
            Behaviours()[routine] = [this, routine](TTestRunner&, TArgs, Variant&) {
                calls_.push_back(routine);
            };
        }
    }

    TEventItem& Bind(const std::string& event, const std::string& routine,
                     bool callExisting = true) {
        TEventItem& item = scripter_.Events().Add();
        // Set before the routine is named, because the choice is taken over at the moment the
        // binding is made and later changes do not reach it.
        item.SetCallExisting(callExisting);
        item.SetComponent(button_.get());
        item.SetEvent(event);
        item.SetScriptMethod(routine);
        return item;
    }

    // Has to be called before Bind, so that this handler is the one the adapter replaces.
    void GiveOwnHandler() {
        button_->OnClick = [this](platform::TObject*) { calls_.push_back("own"); };
    }

    // Declared before scripter_ and so destroyed after it: the scripter takes its bindings down
    // while the button still exists.
    std::unique_ptr<TTestButton> button_ = std::make_unique<TTestButton>(nullptr);
    TQXScripter scripter_{nullptr};
    std::vector<std::string> calls_;
};

TEST_F(EventBindingTest, TheRoutineRunsFirstThenTheReplacedHandler) {
    GiveOwnHandler();
    TEventItem& item = Bind("onclick", "Clicked");
    EXPECT_TRUE(item.Linked());
    // Linking does not start the script; the first event does, as the check after the click shows.
    EXPECT_EQ(scripter_.ScriptRun(), nullptr);
    button_->Click();
    EXPECT_EQ(calls_, (std::vector<std::string>{"Clicked", "own"}));
    EXPECT_NE(scripter_.ScriptRun(), nullptr);
}

TEST_F(EventBindingTest, WithoutCallExistingTheReplacedHandlerIsSkipped) {
    GiveOwnHandler();
    Bind("OnClick", "Clicked", false);
    button_->Click();
    EXPECT_EQ(calls_, std::vector<std::string>{"Clicked"});
}

TEST_F(EventBindingTest, CallExistingIsFixedWhenTheBindingIsMade) {
    GiveOwnHandler();
    TEventItem& item = Bind("OnClick", "Clicked");
    // Comes too late for the existing binding: the next click still runs "own".
    item.SetCallExisting(false);
    button_->Click();
    EXPECT_EQ(calls_, (std::vector<std::string>{"Clicked", "own"}));

    calls_.clear();
    // Naming another routine makes a new binding, which picks up the false set above and so drops
    // "own".
    item.SetScriptMethod("Other");
    button_->Click();
    EXPECT_EQ(calls_, std::vector<std::string>{"Other"});

    calls_.clear();
    // Naming the same routine again must not bring the replaced handler back.
    item.SetScriptMethod("Other");
    button_->Click();
    EXPECT_EQ(calls_, std::vector<std::string>{"Other"});
}

// Follows one value through the chain: the control passes 13, the script writes 65, the old
// handler sees 65 and adds 1, and PressKey returns 66.
TEST_F(EventBindingTest, AVarArgumentWrittenByTheScriptReachesTheControlAndTheOldHandler) {
    std::int32_t seenByOldHandler = 0;
    button_->OnKey = [&](platform::TObject*, std::int32_t& key) {
        seenByOldHandler = key;
        key += 1;
    };
    Behaviours()["KeyPressed"] = [](TTestRunner&, TArgs args, Variant&) {
        ASSERT_EQ(args.size(), 2u);
        // The arguments arrive last one first, so the key is args[0] and the sender args[1]. A var
        // argument comes as a reference to a variant, and the script must write through that
        // reference for the change to travel back.
        EXPECT_EQ(args[0].VarType(), platform::varByRef | platform::varVariant);
        EXPECT_EQ(platform::VarToInteger(platform::GetRefVariant(args[0])), 13);
        EXPECT_EQ(VarToObject(args[1])->ClassName(), "TTestButton");
        platform::GetRefVariant(args[0]) = Variant(65);
    };
    Bind("OnKey", "KeyPressed");
    EXPECT_EQ(button_->PressKey(13), 66);
    EXPECT_EQ(seenByOldHandler, 65);
}

// A routine the script lacks must not cost the control its own behaviour: the old handler still
// runs and no error escapes the click.
TEST_F(EventBindingTest, AMissingRoutineStillCallsTheReplacedHandler) {
    GiveOwnHandler();
    Bind("OnClick", "NotInTheScript");
    button_->Click();
    EXPECT_EQ(calls_, std::vector<std::string>{"own"});
}

// The second binding wraps the first, so a click runs Other, Clicked, own. Either one may be
// unlinked first, and the other must then lead straight to "own".
TEST_F(EventBindingTest, NestedBindingsUnlinkInAnyOrder) {
    struct Case {
        const char* name;
        bool firstUnlinkedFirst;
    };
    for (const Case& c : {Case{"inner first", true}, Case{"outer first", false}}) {
        SCOPED_TRACE(c.name);
        // Removes the items of the previous round before the plain handler is set again, so both
        // rounds start from the same state.
        scripter_.Events().Clear();
        calls_.clear();
        GiveOwnHandler();
        TEventItem& first = Bind("OnClick", "Clicked");
        TEventItem& second = Bind("OnClick", "Other");
        button_->Click();
        EXPECT_EQ(calls_, (std::vector<std::string>{"Other", "Clicked", "own"}));

        calls_.clear();
        (c.firstUnlinkedFirst ? first : second).Unlink();
        button_->Click();
        EXPECT_EQ(calls_,
                  (std::vector<std::string>{c.firstUnlinkedFirst ? "Other" : "Clicked", "own"}));

        calls_.clear();
        (c.firstUnlinkedFirst ? second : first).Unlink();
        button_->Click();
        EXPECT_EQ(calls_, std::vector<std::string>{"own"});
        EXPECT_FALSE(IsEventCode(*button_, "OnClick"));
    }
}

TEST_F(EventBindingTest, DestroyingTheComponentClearsTheItemAndFreesItsAdapters) {
    // Counted relative to the start, so adapters alive for other reasons do not matter.
    std::size_t before = LiveAdapterCount();
    TEventItem& item = Bind("OnClick", "Clicked");
    EXPECT_EQ(LiveAdapterCount(), before + 1);
    // The item outlives its component and has to let go of it: the pointer becomes null, the link
    // is dropped and the adapter is freed.
    button_.reset();
    EXPECT_EQ(item.Component(), nullptr);
    EXPECT_FALSE(item.Linked());
    EXPECT_EQ(LiveAdapterCount(), before);
}

TEST_F(EventBindingTest, DesignAndLinkEventsUnlinkAndRelink) {
    GiveOwnHandler();
    Bind("OnClick", "Clicked");
    // Design mode takes the adapters off, so the button acts as if it had never been bound;
    // EndDesign puts them back.
    scripter_.BeginDesign();
    button_->Click();
    EXPECT_EQ(calls_, std::vector<std::string>{"own"});
    scripter_.EndDesign();
    calls_.clear();
    button_->Click();
    EXPECT_EQ(calls_, (std::vector<std::string>{"Clicked", "own"}));

    scripter_.SetLinkEvents(false);
    EXPECT_FALSE(IsEventCode(*button_, "OnClick"));
    scripter_.SetLinkEvents(true);
    EXPECT_TRUE(IsEventCode(*button_, "OnClick"));
    // After linking again, the button's own handler must still be stored behind the adapter.
    EXPECT_TRUE(GetOldEventCode(*button_, "OnClick"));
}

TEST_F(EventBindingTest, HookAllEventsBindsRecordedHandlerNamesAndTheWalksSparePinnedAdapters) {
    TTestButton owner(nullptr);
    auto* child = new TTestButton(&owner);
    RecordHandlerName(*child, "OnClick", "Other", &owner);
    // The walk starts at owner and reaches the components it owns. It hooks events with a recorded
    // handler name, so child is hooked while owner, which has none, is left alone.
    HookAllEvents(owner, scripter_);
    child->Click();
    EXPECT_EQ(calls_, std::vector<std::string>{"Other"});
    EXPECT_FALSE(IsEventCode(owner, "OnClick"));

    RestoreEventHandlers(*child);
    EXPECT_FALSE(IsEventCode(*child, "OnClick"));

    // An adapter made for an item is pinned: RestoreEventHandlers leaves it in place, though it
    // removed the one made by the walk. UnhookAllEvents takes off even a pinned one.
    TEventItem& item = scripter_.Events().Add();
    item.SetComponent(child);
    item.SetEvent("OnClick");
    item.SetScriptMethod("Clicked");
    RestoreEventHandlers(*child);
    EXPECT_TRUE(IsEventCode(*child, "OnClick"));
    UnhookAllEvents(owner);
    EXPECT_FALSE(IsEventCode(*child, "OnClick"));
    // Lets go of child before owner leaves its scope, since scripter_ and its item live on until
    // the fixture ends.
    item.SetComponent(nullptr);
}

TEST_F(EventBindingTest, AnAdapterOutlivingItsScripterOnlyCallsTheReplacedHandler) {
    GiveOwnHandler();
    RecordHandlerName(*button_, "OnClick", "Clicked", nullptr);
    auto scripter = std::make_unique<TQXScripter>(nullptr);
    scripter->SetLanguage("TestScript");
    scripter->SetScriptText("routine Clicked");
    // Bound from the recorded name, without an item. The adapter is still on the button after the
    // scripter is destroyed, and from then on it passes events to the replaced handler alone.
    HookAllEvents(*button_, *scripter);
    button_->Click();
    EXPECT_EQ(calls_, (std::vector<std::string>{"Clicked", "own"}));
    scripter.reset();
    calls_.clear();
    button_->Click();
    EXPECT_EQ(calls_, std::vector<std::string>{"own"});
}

TEST_F(EventBindingTest, ItemsReadWhileTheScripterLoadsLinkWhenLoadingEnds) {
    scripter_.BeginLoading();
    // While the scripter loads, the setters just store their values; EndLoading makes the link.
    TEventItem& item = Bind("OnClick", "Clicked");
    EXPECT_FALSE(item.Linked());
    scripter_.EndLoading();
    EXPECT_TRUE(item.Linked());
    button_->Click();
    EXPECT_EQ(calls_, std::vector<std::string>{"Clicked"});
}

TEST_F(EventBindingTest, EventsOfUnknownNamesOrTypesBindNothing) {
    EXPECT_FALSE(Bind("OnNothing", "Clicked").Linked());
    // Caption exists on the button but is not an event, so it is turned down like an unknown name.
    EXPECT_FALSE(Bind("Caption", "Clicked").Linked());
}

TEST_F(EventBindingTest, RenameAndDeleteOfRoutinesUpdateTheItems) {
    scripter_.CreateEvent(button_.get(), "OnClick", true, "Clicked");
    // Differs from the first call in case alone, so the existing item is used again and the count
    // stays at 1.
    scripter_.CreateEvent(button_.get(), "onclick", true, "clicked");
    ASSERT_EQ(scripter_.Events().Count(), 1u);
    scripter_.RenameEvent("CLICKED", "Other");
    button_->Click();
    EXPECT_EQ(calls_, std::vector<std::string>{"Other"});
    // Renaming to an empty name means the routine was deleted: its items go, and the button is
    // unhooked.
    scripter_.RenameEvent("Other", "");
    EXPECT_EQ(scripter_.Events().Count(), 0u);
    EXPECT_FALSE(IsEventCode(*button_, "OnClick"));
}

}  // namespace
}  // namespace koralind::script::testing
