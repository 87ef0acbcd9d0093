/*
 * Checks how a running script is ended by something other than its own code: an interrupt, a
 * close, the release of the engine, a native exception or an error site that throws. Scripts call
 * back into a native object whose counter fires an action at a chosen tick, so the engine is acted
 * on from within its own call. Where the engine should survive, a small second script is loaded
 * and called afterwards to show that no stop or exception lingers.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <stdexcept>

#include "js_engine_fixture.h"
#include "platform/variant_convert.h"
#include "script/script_stop.h"

namespace koralind::script::javascript::testing {
namespace {

using platform::Variant;

// A native object whose Tick counts and, at a chosen count, acts on the engine.
class StopTest : public JsEngineTest {
protected:
    void SetUp() override {
        JsEngineTest::SetUp();
        host = std::make_shared<FakeObject>();
        host->Method("Tick", [this](std::span<Variant>, Variant& result) {
            ++ticks;
            // The count goes up before the comparison, so actAt = 1 acts during the first Tick,
            // and that Tick still returns normally to the engine.
            if (ticks == actAt && action) action();
            result = Variant(ticks);
            return S_OK;
        });
        host->Method("Boom", [](std::span<Variant>, Variant&) -> HRESULT {
            throw std::logic_error("native failure");
        });
        // The scripts reach these members both bare, as in Tick(), and through the item's name, as
        // in Host.Call().
        AddItem("Host", host, true);
    }

    std::shared_ptr<FakeObject> host;
    int ticks = 0;
    // ticks is at least 1 when it is compared, so -1 means that the action never fires.
    int actAt = -1;
    std::function<void()> action;
};

TEST_F(StopTest, AnInterruptEndsALoopAtItsNextNativeCall) {
    ASSERT_EQ(Load("function loop() { while (true) Tick(); }"), S_OK);
    actAt = 100;
    action = [this] { engine->InterruptScriptThread(); };
    HRESULT answer = S_OK;
    Call("loop", {}, &answer);
    EXPECT_EQ(answer, DISP_E_EXCEPTION);
    // The interrupt is raised inside tick 100 and the loop never gets to tick 101.
    EXPECT_EQ(ticks, 100);
    ASSERT_EQ(site.errors.size(), 1u);
    EXPECT_EQ(site.errors[0].Info.bstrDescription, "The script was stopped");
    EXPECT_EQ(site.errors[0].Info.scode, kStopScode);
    // The next call runs normally.
    ASSERT_EQ(Load("function once() { return Tick(); }"), S_OK);
    // ticks carries on from 100 across calls, and 101 no longer matches actAt, so the action stays
    // quiet.
    EXPECT_EQ(Call("once"), Int(101));
}

TEST_F(StopTest, ALoopOverScriptGlobalsAloneIsStoppedToo) {
    // Tick is called once, just to raise the interrupt; after that the loop makes no native call,
    // so the stop has to take effect while pure script code runs.
    ASSERT_EQ(Load("var n = 0;\nfunction spin() { Tick(); while (true) { n++; } }"), S_OK);
    actAt = 1;
    action = [this] { engine->InterruptScriptThread(); };
    HRESULT answer = S_OK;
    Call("spin", {}, &answer);
    EXPECT_EQ(answer, DISP_E_EXCEPTION);
    EXPECT_EQ(site.errors.size(), 1u);
}

TEST_F(StopTest, CatchBlocksDoNotHoldOffAStop) {
    // If the script could catch the stop, the outer loop would simply enter the inner one again
    // and Call would never return. Returning at all is therefore part of what is tested.
    ASSERT_EQ(Load("function spin() { Tick(); for (;;) { try { for (;;) {} } catch (e) {} } }"),
              S_OK);
    actAt = 1;
    action = [this] { engine->InterruptScriptThread(); };
    HRESULT answer = S_OK;
    Call("spin", {}, &answer);
    EXPECT_EQ(answer, DISP_E_EXCEPTION);
    ASSERT_EQ(site.errors.size(), 1u);
    EXPECT_EQ(site.errors[0].Info.bstrDescription, "The script was stopped");
    ASSERT_EQ(Load("function ok() { return Tick(); }"), S_OK);
    EXPECT_EQ(Call("ok"), Int(2));
}

TEST_F(StopTest, ClosingWhileTheScriptRunsFinishesWhenTheCallReturns) {
    ASSERT_EQ(Load("function loop() { for (var i = 0; i < 1000; i++) Tick(); return 'done'; }"),
              S_OK);
    actAt = 3;
    // Close arrives while the script is on the stack. The script ends at tick 3 of 1000 with an
    // empty result in place of 'done', the state is Closed by the time Call returns, and the site
    // hears of no error.
    action = [this] { engine->Close(); };
    HRESULT answer = S_OK;
    Variant result = Call("loop", {}, &answer);
    EXPECT_TRUE(platform::VarIsEmpty(result));
    EXPECT_EQ(ticks, 3);
    EXPECT_EQ(engine->GetScriptState(), ScriptState::Closed);
    EXPECT_EQ(engine->GetScriptDispatch({}), nullptr);
    EXPECT_TRUE(site.errors.empty());
}

TEST_F(StopTest, AnExceptionOfANativeObjectLeavesThroughTheHostsCall) {
    ASSERT_EQ(Load("function run() { try { Boom(); } catch (e) {} return 'swallowed'; }"), S_OK);
    // The script's catch block must not see the native exception: 'swallowed' is never returned,
    // and the host gets the same C++ type that Boom threw.
    EXPECT_THROW(Call("run"), std::logic_error);
    // The engine is usable afterwards.
    ASSERT_EQ(Load("function ok() { return Tick(); }"), S_OK);
    EXPECT_EQ(Call("ok"), Int(1));
}

TEST_F(StopTest, ASiteThatThrowsOnErrorsHasItsExceptionCarriedOut) {
    site.throwOnError = true;
    ASSERT_EQ(Load("function bad() { Host.Missing = 1; return 'went on'; }\n"
                   "function thrown() { throw new Error('plain'); }"),
              S_OK);
    try {
        // Assigning to a member that Host lacks is reported to the site, and the site's exception
        // has to surface here instead of the script going on to its return.
        Call("bad");
        ADD_FAILURE() << "no exception";
    } catch (const std::runtime_error& e) {
        EXPECT_EQ(std::string(e.what()), "raised: Object doesn't support this property or method");
    }
    EXPECT_THROW(Call("thrown"), std::runtime_error);
    // Errors found while loading take the same way out as those raised at run time.
    EXPECT_THROW(Load("syntax error here"), std::runtime_error);
}

TEST_F(StopTest, AnExceptionInNestedCallsCrossesBothScriptFrames) {
    ASSERT_EQ(Load("function inner() { Boom(); }\n"
                   "function outer() { Host.Call(); return 'went on'; }"),
              S_OK);
    // Makes the chain outer, Host.Call, inner, Boom. The exception has to unwind the inner script
    // call, this handler and then the outer script call before it reaches the test.
    host->Method("Call", [this](std::span<Variant>, Variant&) {
        Call("inner");
        return S_OK;
    });
    EXPECT_THROW(Call("outer"), std::logic_error);
    ASSERT_EQ(Load("function ok() { return Tick(); }"), S_OK);
    EXPECT_EQ(Call("ok"), Int(1));
}

TEST_F(StopTest, RecursionThroughTheHostEndsWithoutExhaustingTheStack) {
    ASSERT_EQ(Load("function down(n) { return Host.Again(n + 1) + 1; }"), S_OK);
    int depth = 0;
    host->Method("Again", [&](std::span<Variant> args, Variant& result) {
        // Each level passes n + 1, so args[0] equals the number of host calls nested so far, and
        // depth keeps the deepest one reached.
        depth = std::max(depth, platform::VarToInteger(args[0]));
        result = Call("down", {args[0]});
        return S_OK;
    });
    // duktape's limit on nested calls from C ends the descent somewhere; what matters is that
    // it ends, and that the engine still works.
    Call("down", {Int(0)});
    EXPECT_GT(depth, 10);
    ASSERT_EQ(Load("function ok() { return Tick(); }"), S_OK);
    EXPECT_EQ(Call("ok"), Int(1));
}

TEST_F(StopTest, ReleasingTheEngineWhileItRunsWaitsForTheCall) {
    ASSERT_EQ(Load("function loop() { for (var i = 0; i < 10; i++) Tick(); return i; }"), S_OK);
    // Fetched before the loop starts, because the action empties the engine member in the middle
    // of the call and the test then has only this reference to work with.
    IDispatchRef script = engine->GetScriptDispatch({});
    actAt = 2;
    action = [this] {
        engine->Close();
        // Drops the fixture's reference while the engine's own code is still on the stack below
        // this handler; the call has to unwind without touching a destroyed engine.
        engine.reset();
    };
    std::string names[] = {"loop"};
    DispId ids[] = {DISPID_UNKNOWN};
    ASSERT_EQ(script->GetIDsOfNames(names, ids), S_OK);
    Variant result;
    script->Invoke(ids[0], DISPATCH_METHOD, {}, &result, nullptr);
    EXPECT_EQ(ticks, 2);
    // The action left the member null, so the fixture is given a new engine before the test ends.
    engine = CreateJavaScriptEngine();
}

}  // namespace
}  // namespace koralind::script::javascript::testing
