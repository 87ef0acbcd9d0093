/*
 * Tests how components own, name and notify each other. Most cases build small trees of components
 * under one or two forms, delete or move a member, and check who still owns what and who was told.
 * Probe makes the notifications visible by writing them to a shared log or by clearing its watched
 * pointer. Forms on the stack delete the components they still own when the test ends, so only
 * components without an owner are deleted by hand.
 */
#include "platform/component.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace koralind::platform {
namespace {

// Records what it hears and counts its own destruction.
class Probe : public TComponent {
public:
    // The base constructor has already joined the owner when SetName runs, so the name is checked
    // against the siblings. A null log keeps the probe silent.
    Probe(TComponent* owner, std::vector<std::string>* log, std::string name = "")
        : TComponent(owner), log_(log) {
        SetName(name);
    }
    ~Probe() override {
        // Written before the base destructor runs, so a probe's own line precedes the removal
        // notices its deletion sends to others.
        if (log_ != nullptr) log_->push_back("destroy " + Name());
    }

    TComponent* watched = nullptr;
    int loadedCalls = 0;

protected:
    void Notification(TComponent* component, TOperation operation) override {
        TComponent::Notification(component, operation);
        // Drops the pointer while the notice is being handled, so it does not dangle after the
        // deletion.
        if (operation == TOperation::opRemove && component == watched) watched = nullptr;
        if (log_ != nullptr && operation == TOperation::opRemove) {
            log_->push_back(Name() + " hears removal");
        }
    }
    void Loaded() override {
        TComponent::Loaded();
        ++loadedCalls;
    }

private:
    // Not owned; it must outlive the probe, whose destructor still writes to it.
    std::vector<std::string>* log_;
};

TEST(Component, OwnerDeletesOwnedComponentsLastFirst) {
    std::vector<std::string> log;
    auto* form = new Probe(nullptr, nullptr, "Form");
    new Probe(form, &log, "A");
    new Probe(form, &log, "B");
    ASSERT_EQ(form->ComponentCount(), 2u);
    delete form;
    std::vector<std::string> destroyed;
    for (const auto& line : log) {
        // Keeps only lines that begin with "destroy", because a sibling still alive may also log
        // that it heard the removal.
        if (line.rfind("destroy", 0) == 0) destroyed.push_back(line);
    }
    EXPECT_EQ(destroyed, (std::vector<std::string>{"destroy B", "destroy A"}));
}

TEST(Component, OwnedComponentLeavesItsOwnerWhenDeleted) {
    TComponent form(nullptr);
    auto* a = new TComponent(&form);
    auto* b = new TComponent(&form);
    delete a;
    ASSERT_EQ(form.ComponentCount(), 1u);
    EXPECT_EQ(form.Components(0), b);
    // The gap closes: b moves from index 1 to 0 once a is gone.
    EXPECT_EQ(b->ComponentIndex(), 0);
}

// Sharing an owner is enough here; the watcher does not call FreeNotification.
TEST(Component, SiblingsHearOfARemovalThroughTheOwner) {
    TComponent form(nullptr);
    auto* watcher = new Probe(&form, nullptr, "Watcher");
    auto* target = new TComponent(&form);
    watcher->watched = target;
    delete target;
    EXPECT_EQ(watcher->watched, nullptr);
}

TEST(Component, FreeNotificationReachesComponentsOfOtherOwners) {
    TComponent formA(nullptr);
    TComponent formB(nullptr);
    auto* watcher = new Probe(&formA, nullptr, "Watcher");
    auto* target = new Probe(&formB, nullptr, "Target");
    watcher->watched = target;
    // The two have different owners, so without this request the watcher would not be told and
    // would keep a dangling pointer.
    watcher->FreeNotification(target);
    delete target;
    EXPECT_EQ(watcher->watched, nullptr);
}

TEST(Component, FreeNotificationIsMutualAndCanBeWithdrawn) {
    std::vector<std::string> log;
    auto* a = new Probe(nullptr, &log, "A");
    auto* b = new Probe(nullptr, &log, "B");
    // Only a asks, yet b is told when a dies, which shows that the link works both ways.
    a->FreeNotification(b);
    delete a;
    EXPECT_EQ(log, (std::vector<std::string>{"destroy A", "B hears removal"}));
    log.clear();

    auto* c = new Probe(nullptr, &log, "C");
    b->FreeNotification(c);
    // Withdrawing ends the link, so the log below holds no "B hears removal" when c is deleted.
    b->RemoveFreeNotification(c);
    delete c;
    delete b;
    EXPECT_EQ(log, (std::vector<std::string>{"destroy C", "destroy B"}));
}

TEST(Component, NamesAreIdentifiersUniqueAmongTheOwnersComponents) {
    TComponent form(nullptr);
    auto* a = new TComponent(&form);
    auto* b = new TComponent(&form);
    a->SetName("Table1");
    EXPECT_EQ(form.FindComponent("TABLE1"), a);
    EXPECT_EQ(form.FindComponent("Table2"), nullptr);
    // b has no name yet, but an empty search text must not find it.
    EXPECT_EQ(form.FindComponent(""), nullptr);

    // Names refused for b: one equal to a's apart from case, one starting with a digit, one with a
    // space and one with a letter outside ASCII, written as its UTF-8 bytes.
    struct Case {
        const char* name;
        const char* message;
    } const cases[] = {
        {"table1", "A component named table1 already exists"},
        {"1Table", "'1Table' is not a valid component name"},
        {"My Table", "'My Table' is not a valid component name"},
        {"Tabelle\xC3\xA4", "'Tabelle\xC3\xA4' is not a valid component name"},
    };
    for (const Case& c : cases) {
        try {
            b->SetName(c.name);
            // Reached only when SetName accepts the name, which fails the test for that case.
            ADD_FAILURE() << c.name;
        } catch (const EComponentError& e) {
            EXPECT_STREQ(e.what(), c.message);
        }
        // A refused name leaves the old one in place, here still empty.
        EXPECT_EQ(b->Name(), "");
    }
    // Changing only the case of its own name is allowed, as a component does not clash with
    // itself.
    a->SetName("TABLE1");
    EXPECT_EQ(a->Name(), "TABLE1");
    b->SetName("_Query2");
    EXPECT_EQ(form.FindComponent("_query2"), b);
}

TEST(Component, InsertingTakesOverFromThePreviousOwner) {
    TComponent formA(nullptr);
    TComponent formB(nullptr);
    auto* c = new TComponent(&formA);
    c->SetName("Grid");
    auto* clash = new TComponent(&formB);
    clash->SetName("grid");
    // "Grid" and "grid" clash in the new owner. The refusal must come before the component leaves
    // formA, which the next check confirms.
    EXPECT_THROW(formB.InsertComponent(c), EComponentError);
    EXPECT_EQ(c->Owner(), &formA);
    clash->SetName("Other");
    formB.InsertComponent(c);
    EXPECT_EQ(c->Owner(), &formB);
    EXPECT_EQ(formA.ComponentCount(), 0u);
    formB.RemoveComponent(c);
    EXPECT_EQ(c->Owner(), nullptr);
    // After RemoveComponent no form owns it, so the test has to delete it.
    delete c;
}

TEST(Component, DestroyingMarksTheWholeTreeAndLoadingEndsWithLoaded) {
    Probe form(nullptr, nullptr, "Form");
    auto* child = new Probe(&form, nullptr, "Child");
    form.BeginLoading();
    EXPECT_TRUE(form.ComponentState().Contains(TComponentStateFlag::csLoading));
    form.EndLoading();
    EXPECT_EQ(form.loadedCalls, 1);
    EXPECT_FALSE(form.ComponentState().Contains(TComponentStateFlag::csLoading));
    // Only marks the tree and deletes nothing, so the child can still be examined afterwards.
    form.Destroying();
    EXPECT_TRUE(child->ComponentState().Contains(TComponentStateFlag::csDestroying));
}

}  // namespace
}  // namespace koralind::platform
