/*
 * Tests TScriptRunner with a fake engine in place of a real one, and then the table of runner
 * classes. FakeRunner's ParseScript creates a FakeScript, which GetScriptDispatch hands to the
 * base class; a call by name is first turned into an id by GetIDsOfNames and then carried out by
 * Invoke. Until ParseScript has succeeded there is no dispatch, and calls find nothing. FakeScript
 * records what it was asked to do, and it points back to its runner so that it can look at the
 * runner's state in the middle of a call.
 */
#include "script/script_runner.h"

#include <gtest/gtest.h>

#include <map>
#include <stdexcept>

#include "platform/memory_stream.h"
#include "platform/variant_convert.h"
#include "script/runner_classes.h"

namespace koralind::script {
namespace {

using platform::Variant;

// A script of two routines and one variable, reached as a real engine's would be.
class FakeScript : public IDispatch {
public:
    HRESULT GetIDsOfNames(std::span<const std::string> names, std::span<DispId> ids) override {
        // NameLess orders the names without regard to case, which is how "TWICE" reaches Twice.
        // The empty name stands for the main program, the part that Run executes.
        static const std::map<std::string, DispId, NameLess> known = {
            {"", 1}, {"Twice", 2}, {"Counter", 3}};
        // Resolves the first name alone; an unknown one gets both DISPID_UNKNOWN and an error
        // code.
        auto found = known.find(names[0]);
        ids[0] = found != known.end() ? found->second : DISPID_UNKNOWN;
        return found != known.end() ? S_OK : DISP_E_UNKNOWNNAME;
    }

    HRESULT Invoke(DispId id, std::uint16_t flags, std::span<Variant> args, Variant* result,
                   ExcepInfo*) override {
        // Stored before the switch so that a test can see how the last access was made, whatever
        // came of it.
        lastFlags = flags;
        switch (id) {
            case 1:
                ++mainRuns;
                *result = Variant(std::int32_t{7});
                return S_OK;
            case 2:
                // Read from inside the call, because by the time CallRoutine returns the count is
                // back to 0.
                observedRunning = runner->RunningCount();
                *result = Variant(platform::VarToInteger(args[0]) * 2);
                return S_OK;
            case 3:
                // Whatever is not a read counts as a write, so plain and by-reference assignments
                // both end in the same variable and differ just in lastFlags.
                if (flags & DISPATCH_PROPERTYGET) {
                    *result = counter;
                } else {
                    counter = args[0];
                }
                return S_OK;
        }
        return DISP_E_MEMBERNOTFOUND;
    }

    // Does not own the runner, which itself holds the script. ParseScript must set it before Twice
    // is invoked.
    TScriptRunner* runner = nullptr;
    int mainRuns = 0;
    std::int32_t observedRunning = 0;
    std::uint16_t lastFlags = 0;
    Variant counter = Variant(std::int32_t{0});
};

class FakeRunner : public TScriptRunner {
public:
    using TScriptRunner::TScriptRunner;

    static const platform::TClassInfo& StaticClassInfo() {
        static const platform::TClassInfo info("TFakeRunner", &TScriptRunner::StaticClassInfo(),
                                               {});
        return info;
    }
    // Lets an object made through the runner table report TFakeRunner and not its base class.
    const platform::TClassInfo& ClassInfo() const override { return StaticClassInfo(); }

    bool ParseScript(const std::string& text) override {
        if (text == "bad") {
            ExcepInfo info;
            info.bstrDescription = "Syntax error";
            bool handled = false;
            HandleError(this, info, 4, 2, handled);
            return false;
        }
        script = std::make_shared<FakeScript>();
        script->runner = this;
        return true;
    }
    // Null until a ParseScript has succeeded, which the base class takes as nothing to call.
    IDispatchRef GetScriptDispatch() override { return script; }
    void GetVarList(std::vector<std::string>& list) override { list.push_back("Counter"); }

    std::shared_ptr<FakeScript> script;
};

// An object that refuses every name and call. The tests need it for its identity and its reference
// count.
class Item : public IDispatch {
public:
    HRESULT GetIDsOfNames(std::span<const std::string>, std::span<DispId>) override {
        return DISP_E_UNKNOWNNAME;
    }
    HRESULT Invoke(DispId, std::uint16_t, std::span<Variant>, Variant*, ExcepInfo*) override {
        return DISP_E_MEMBERNOTFOUND;
    }
};

TEST(ScriptRunner, CallsRoutinesByNameAndCountsWhileRunning) {
    FakeRunner runner(nullptr, "test");
    ASSERT_TRUE(runner.ParseScript("ok"));
    Variant result;
    Variant args[] = {Variant(std::int32_t{21})};
    runner.CallRoutine("TWICE", args, result);
    EXPECT_EQ(result, Variant(std::int32_t{42}));
    // The count was 1 while Twice ran and must return to 0 afterwards.
    EXPECT_EQ(runner.script->observedRunning, 1);
    EXPECT_EQ(runner.RunningCount(), 0);

    // Run goes through the empty name to id 1, whose result is 7.
    runner.Run(result);
    EXPECT_EQ(result, Variant(std::int32_t{7}));
    EXPECT_EQ(runner.script->mainRuns, 1);
}

// A call that finds no routine must empty the result, so that a caller cannot take an old value
// for an answer. Both causes are tried: no compiled script, and a name the script lacks.
TEST(ScriptRunner, UnknownRoutineLeavesResultUnassigned) {
    FakeRunner runner(nullptr, "test");
    Variant result(std::int32_t{5});
    runner.CallRoutine("Twice", {}, result);  // not compiled: no dispatch
    EXPECT_TRUE(platform::VarIsEmpty(result));
    ASSERT_TRUE(runner.ParseScript("ok"));
    // Filled again because the first call emptied it; otherwise the second check would pass
    // without proving anything.
    result = Variant(std::int32_t{5});
    runner.CallRoutine("Missing", {}, result);
    EXPECT_TRUE(platform::VarIsEmpty(result));
    EXPECT_EQ(runner.GetIDByName("Missing"), DISPID_UNKNOWN);
}

TEST(ScriptRunner, VariablesAreWrittenByReferenceOnlyForObjects) {
    FakeRunner runner(nullptr, "test");
    ASSERT_TRUE(runner.ParseScript("ok"));
    runner.SetVarValue("counter", Variant(std::int32_t{9}));
    EXPECT_EQ(runner.script->lastFlags, DISPATCH_PROPERTYPUT);
    Variant value;
    runner.GetVarValue("Counter", value);
    EXPECT_EQ(value, Variant(std::int32_t{9}));

    // The value is now an object, so the runner has to choose the by-reference flag by itself; the
    // integer above went as a plain put.
    runner.SetVarValue("Counter", Variant::FromDispatch(std::make_shared<Item>()));
    EXPECT_EQ(runner.script->lastFlags, DISPATCH_PROPERTYPUTREF);

    // Unlike CallRoutine's result, the caller's value is kept when the variable is unknown.
    Variant untouched("kept");
    runner.GetVarValue("Nothing", untouched);
    EXPECT_EQ(untouched, Variant("kept"));
}

TEST(ScriptRunner, ItemsKeepTheFirstDispatchOfANameAndReleaseOnRemoval) {
    FakeRunner runner(nullptr, "test");
    auto first = std::make_shared<Item>();
    auto second = std::make_shared<Item>();
    runner.AddItem("Form", true, first);
    // Same name in another case: the call is ignored as a whole, so neither the dispatch nor the
    // false flag replaces what the first call stored.
    runner.AddItem("FORM", false, second);
    runner.AddItem("Nothing", true, nullptr);
    EXPECT_EQ(runner.FindItem("form"), first);
    EXPECT_EQ(runner.FindItem("Nothing"), nullptr);
    // One reference is the test's own and one the runner's. The refused second object stays at 1,
    // so no reference to it was kept.
    EXPECT_EQ(first.use_count(), 2);
    EXPECT_EQ(second.use_count(), 1);
    EXPECT_EQ(runner.GlobalNames(), std::vector<std::string>{"Form"});

    runner.RemoveItem("fOrM");
    EXPECT_EQ(first.use_count(), 1);
    EXPECT_TRUE(runner.Items().empty());
    EXPECT_TRUE(runner.GlobalNames().empty());
}

TEST(ScriptRunner, ErrorsAreRecordedAndPassedToTheHandler) {
    FakeRunner runner(nullptr, "test");
    platform::TObject* sender = nullptr;
    // Starting at -1 shows whether the handler was called at all.
    std::int32_t line = -1;
    std::int32_t character = -1;
    runner.SetErrorHandler([&](platform::TObject* s, const ExcepInfo& info, std::int32_t c,
                               std::int32_t l, bool& handled) {
        sender = s;
        line = l;
        character = c;
        EXPECT_EQ(info.bstrDescription, "Syntax error");
        handled = true;
    });
    EXPECT_FALSE(runner.ParseScript("bad"));
    EXPECT_EQ(sender, &runner);
    EXPECT_EQ(line, 2);
    EXPECT_EQ(character, 4);
    // The error is recorded in the runner as well, even though the handler marked it as handled.
    EXPECT_EQ(runner.LastErrorLine(), 2);
    EXPECT_EQ(runner.LastErrorChar(), 4);
    EXPECT_EQ(runner.LastErrorText(), "Syntax error");
}

TEST(ScriptRunner, BaseHasNoCompiledImageAndEvaluatesToOne) {
    FakeRunner runner(nullptr, "test");
    platform::TMemoryStream stream;
    // Caught by hand because the message is checked too; FAIL leaves the test if nothing is
    // thrown.
    try {
        runner.SaveToStream(stream);
        FAIL();
    } catch (const std::runtime_error& e) {
        EXPECT_STREQ(e.what(), "Not implemented");
    }
    EXPECT_THROW(runner.LoadFromStream(stream), std::runtime_error);
    Variant result;
    // FakeRunner does not override this, so the base class answers: 1 for "1+2", not 3.
    runner.EvaluateExpression("1+2", result);
    EXPECT_EQ(result, Variant(std::int32_t{1}));
}

TEST(RunnerClasses, FoundByExtensionAndLanguageWithoutRegardToCase) {
    RegisterRunner<FakeRunner>("fake", "FakeScript");
    const TScriptRunnerClass* byExtension = FindRunnerByExtension("FAKE");
    ASSERT_NE(byExtension, nullptr);
    EXPECT_EQ(byExtension->ClassInfo, &FakeRunner::StaticClassInfo());
    EXPECT_EQ(FindRunnerByLanguage("fakescript"), byExtension);
    // Extensions must match in full; a leading part of one is not enough.
    EXPECT_EQ(FindRunnerByExtension("fak"), nullptr);

    std::unique_ptr<TScriptRunner> runner = byExtension->Create(nullptr, "name");
    EXPECT_EQ(runner->ScriptName(), "name");
    EXPECT_EQ(&runner->ClassInfo(), &FakeRunner::StaticClassInfo());

    // Registering the class again updates its record in place: the old extension stops working,
    // and the new one leads to the same record as before.
    RegisterRunner<FakeRunner>("fk", "FakeScript");
    EXPECT_EQ(FindRunnerByExtension("fake"), nullptr);
    EXPECT_EQ(FindRunnerByExtension("FK"), byExtension);
    // One call is enough although the class was registered twice. byExtension must not be used
    // after this.
    UnregisterRunner(FakeRunner::StaticClassInfo());
    EXPECT_EQ(FindRunnerByLanguage("FakeScript"), nullptr);
}

}  // namespace
}  // namespace koralind::script
