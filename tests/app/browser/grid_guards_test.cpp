// The guards the grid's regrouping sets: each transition from every state, and none while Busy.

#include <gtest/gtest.h>

#include <functional>
#include <stdexcept>

#include "app/browser/grid_guards.h"

namespace koralind::app {
namespace {

// Both flags compared as one value, so a transition that sets one rightly and the other wrongly
// still fails.
struct TFlags {
    bool Loading;
    bool Dragging;
    bool operator==(const TFlags&) const = default;
};

struct TTransition {
    const char* Name;
    std::function<void(TGridGuards&)> Run;
    // The flags afterwards, from each start: neither, Loading alone, dragging (with Loading).
    TFlags FromClear;
    TFlags FromLoading;
    // Starts with both flags set, as a header drag leaves them.
    TFlags FromDragging;
};

// Brings fresh guards to a start state. The drag has to come first because HeaderDragStarted
// raises loading too; writing loading afterwards makes it match the start whatever the drag did.
void Enter(TGridGuards& guards, bool& loading, TFlags start) {
    if (start.Dragging) guards.HeaderDragStarted();
    loading = start.Loading;
}

TEST(GridGuardsTest, TransitionsFromEachStateAndNoneWhileBusy) {
    // The reload itself does nothing here, so only the handling of the flags around it shows.
    const auto reload = [](TGridGuards& guards) { guards.ReloadGroups([] {}); };
    // The three pairs in a row are the results from clear, loading and dragging. "Column hidden",
    // for example, ends a plain loading but during a drag clears loading alone and leaves the drag
    // running: {true, true} becomes {false, true}.
    const TTransition transitions[] = {
        {"header drag started", [](TGridGuards& g) { g.HeaderDragStarted(); }, {true, true}, {true, true}, {true, true}},
        {"group column added", [](TGridGuards& g) { g.GroupColumnAdded(); }, {true, true}, {true, true}, {true, true}},
        {"group column drag ended", [](TGridGuards& g) { g.GroupColumnDragEnded(); }, {false, false}, {false, false}, {false, false}},
        {"header moved", [](TGridGuards& g) { g.HeaderMoved(); }, {false, false}, {false, false}, {false, false}},
        {"drag ended on a plain column", [](TGridGuards& g) { g.HeaderDragEnded(false); }, {false, false}, {false, false}, {false, false}},
        {"drag ended on a grouped column", [](TGridGuards& g) { g.HeaderDragEnded(true); }, {true, true}, {true, true}, {true, true}},
        {"column shown", [](TGridGuards& g) { g.ColumnShown(); }, {false, false}, {false, false}, {true, true}},
        {"column hidden", [](TGridGuards& g) { g.ColumnHidden(); }, {false, false}, {false, false}, {false, true}},
        {"column moved", [](TGridGuards& g) { g.ColumnMoved(); }, {false, false}, {false, false}, {true, true}},
        {"group list reloaded", reload, {false, false}, {true, false}, {false, false}},
        {"column chooser closed", [](TGridGuards& g) { g.CustomizingEnded(); }, {false, false}, {false, false}, {false, true}},
    };
    for (const TTransition& transition : transitions) {
        const std::pair<TFlags, TFlags> cases[] = {{{false, false}, transition.FromClear},
                                                   {{true, false}, transition.FromLoading},
                                                   {{true, true}, transition.FromDragging}};
        for (const auto& [start, expected] : cases) {
            // Eleven transitions from three starts, each with busy off and on, make 66 runs, every
            // one with its own flags and guards so that nothing carries over.
            for (const bool busyFlag : {false, true}) {
                bool busy = false;
                bool loading = false;
                TGridGuards guards(busy, loading);
                Enter(guards, loading, start);
                // Raised only after the start state is reached: with busy already set,
                // HeaderDragStarted would be ignored and the dragging start never set up.
                busy = busyFlag;
                transition.Run(guards);
                const TFlags after{loading, guards.Dragging()};
                // While busy the flags must equal the start, whatever the row lists.
                EXPECT_EQ(after, busyFlag ? start : expected)
                    << transition.Name << " from loading=" << start.Loading << " dragging=" << start.Dragging
                    << (busyFlag ? " while busy" : "");
            }
        }
    }
}

// Loading shields the reload itself, and a failing reload leaves no guard set for good.
TEST(GridGuardsTest, TheReloadRunsWithLoadingHeldAndClearsItEvenWhenItFails) {
    bool busy = false;
    bool loading = false;
    TGridGuards guards(busy, loading);
    guards.GroupColumnAdded();
    // Starts false, so the test also fails if the callback is never run.
    bool loadingDuringReload = false;
    guards.ReloadGroups([&] { loadingDuringReload = loading; });
    EXPECT_TRUE(loadingDuringReload);
    EXPECT_FALSE(loading);

    // Sets both flags again, since the reload above cleared them; otherwise the failing reload
    // would have nothing to clear.
    guards.HeaderDragStarted();
    EXPECT_THROW(guards.ReloadGroups([] { throw std::runtime_error("regrouping failed"); }), std::runtime_error);
    EXPECT_FALSE(loading);
    EXPECT_FALSE(guards.Dragging());

    // Loading held by someone else (a search) stays theirs.
    loading = true;
    // No drag is under way and loading was set from outside the guards, so the reload must leave
    // it alone. This is the {true, false} result in the table above.
    guards.ReloadGroups([] {});
    EXPECT_TRUE(loading);
}

}  // namespace
}  // namespace koralind::app
