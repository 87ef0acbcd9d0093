/*
 * Tests the runner that hosts a script engine, using fake engines registered under two made-up
 * class ids. The fixture's factory gives each new engine the same log and keeps a reference to it,
 * so a test can see what the host asked and can raise errors through the site the host handed
 * over. Its cases build a runner, which starts an engine at once, then drive it and compare the
 * log, the site's answers and the runner's state. The last cases do without the fixture and check
 * the registered language classes and the errors for engines that cannot be made.
 */
#include "script/host/ax_script_runner.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "script/comp_wrapper.h"
#include "script/object_bridge.h"
#include "script/runner_classes.h"

namespace koralind::script {
namespace {

using platform::Variant;

// SetUp gives both ids the same factory; the second lets a test change a runner's class id and see
// another engine made.
constexpr std::string_view kFakeClassId = "{6B0F55A0-0000-4000-8000-00000000FA6E}";
constexpr std::string_view kOtherFakeClassId = "{6B0F55A0-0000-4000-8000-00000000FA6F}";

// ClassId is what a new runner reports from CatID, and its factory makes the runner's first
// engine.
struct FakeLanguage {
    static constexpr std::string_view ClassName = "TFakeScriptRunner";
    static constexpr std::string_view ClassId = kFakeClassId;
};
using TFakeScriptRunner = TAxLanguageRunner<FakeLanguage>;

// A dispatch without members. Tests use it where only the identity of an object counts, so they
// compare pointers and call nothing on it.
class EmptyObject : public IDispatch {
public:
    HRESULT GetIDsOfNames(std::span<const std::string>, std::span<DispId> ids) override {
        ids[0] = DISPID_UNKNOWN;
        return DISP_E_UNKNOWNNAME;
    }
    HRESULT Invoke(DispId, std::uint16_t, std::span<Variant>, Variant*, ExcepInfo*) override {
        return DISP_E_MEMBERNOTFOUND;
    }
};

// What the fake engines were asked, shared by every engine a test creates.
struct EngineLog {
    std::vector<std::string> calls;
    std::vector<std::pair<std::string, std::uint32_t>> namedItems;
    std::string parsedText;
    std::uint32_t parseFlags = 0;
    // The two answers are read at call time, so a test can change them after the runner has
    // started its engine and make the next call fail.
    HRESULT parseAnswer = S_OK;
    HRESULT addItemAnswer = S_OK;
    // Counted over all engines that share the log, so replacing one engine by another shows as a
    // single close.
    int closes = 0;
};

// An engine that does what the host asks and lets a test raise errors through the site.
class FakeEngine : public IActiveScript {
public:
    explicit FakeEngine(std::shared_ptr<EngineLog> log) : log_(std::move(log)) {}

    // Keeps a plain pointer without owning the site. Close clears it, so a test may raise errors
    // through site_ only while the engine is open.
    HRESULT SetScriptSite(IActiveScriptSite* site) override {
        site_ = site;
        log_->calls.push_back("SetScriptSite");
        return S_OK;
    }
    HRESULT InitNew() override {
        log_->calls.push_back("InitNew");
        state_ = ScriptState::Initialized;
        return S_OK;
    }
    HRESULT AddNamedItem(std::string_view name, std::uint32_t flags) override {
        // Recorded before the answer is given, so an item the engine refuses is in the log as
        // well.
        log_->namedItems.emplace_back(std::string(name), flags);
        return log_->addItemAnswer;
    }
    HRESULT ParseScriptText(std::string_view code, std::string_view, std::uint32_t, std::int32_t,
                            std::uint32_t flags, Variant*) override {
        log_->calls.push_back("ParseScriptText");
        log_->parsedText = std::string(code);
        log_->parseFlags = flags;
        return log_->parseAnswer;
    }
    HRESULT SetScriptState(ScriptState state) override {
        // The state goes into the log as its number, so connecting appears as "SetScriptState 2"
        // in the expected calls.
        log_->calls.push_back("SetScriptState " + std::to_string(static_cast<int>(state)));
        state_ = state;
        return S_OK;
    }
    ScriptState GetScriptState() const override { return state_; }
    IDispatchRef GetScriptDispatch(std::string_view) override {
        // A closed engine answers null. Before that each call makes a new object, so a result can
        // be tested for null but not for identity.
        return state_ == ScriptState::Closed ? nullptr : std::make_shared<EmptyObject>();
    }
    HRESULT GetScriptVariables(std::vector<std::string>& names) override {
        names = {"Total", "Count"};
        return S_OK;
    }
    void InterruptScriptThread() override {}
    HRESULT Close() override {
        ++log_->closes;
        state_ = ScriptState::Closed;
        site_ = nullptr;
        return S_OK;
    }

    // Public so that a test can play the engine's part and call OnScriptError as a running script
    // would.
    IActiveScriptSite* site_ = nullptr;

private:
    std::shared_ptr<EngineLog> log_;
    ScriptState state_ = ScriptState::Uninitialized;
};

class AxScriptRunnerTest : public ::testing::Test {
protected:
    void SetUp() override {
        auto factory = [this] {
            auto engine = std::make_shared<FakeEngine>(log);
            // The fixture's own reference keeps the engine object readable after the runner has
            // let go of it.
            engines.push_back(engine);
            return engine;
        };
        RegisterScriptEngine(kFakeClassId, factory);
        RegisterScriptEngine(kOtherFakeClassId, factory);
    }
    // The factories capture the fixture, so they have to leave the global registry before it is
    // destroyed; otherwise a later request for an engine would use a dead object.
    void TearDown() override {
        UnregisterScriptEngine(kFakeClassId);
        UnregisterScriptEngine(kOtherFakeClassId);
    }

    // The engine made last. A runner has to exist first, because the list starts empty and back()
    // needs an element.
    FakeEngine& Engine() { return *engines.back(); }

    std::shared_ptr<EngineLog> log = std::make_shared<EngineLog>();
    std::vector<std::shared_ptr<FakeEngine>> engines;
};

// Construction alone makes the engine, attaches the site and then initialises it. The log is
// compared as a whole, so an extra call or the reverse order fails.
TEST_F(AxScriptRunnerTest, CreatingTheRunnerStartsItsEngineWithTheSite) {
    TFakeScriptRunner runner(nullptr, "Report");
    EXPECT_EQ(log->calls, (std::vector<std::string>{"SetScriptSite", "InitNew"}));
    EXPECT_EQ(runner.CatID(), kFakeClassId);
    ASSERT_NE(runner.Site(), nullptr);
    EXPECT_EQ(Engine().site_, runner.Site());
    EXPECT_EQ(runner.Site()->Name(), "Report");
    EXPECT_EQ(runner.Site()->GetDocVersionString(), "12345");
}

TEST_F(AxScriptRunnerTest, NamedItemsReachTheEngineWithTheirFlags) {
    TFakeScriptRunner runner(nullptr, "");
    auto form = std::make_shared<EmptyObject>();
    auto other = std::make_shared<EmptyObject>();
    runner.AddItem("Form1", true, form);
    runner.AddItem("Data", false, other);
    runner.AddItem("FORM1", false, other);
    // A null object is not passed on, so four AddItem calls give only three entries in the
    // engine's list.
    runner.AddItem("Nothing", false, nullptr);

    using Item = std::pair<std::string, std::uint32_t>;
    // The second argument of AddItem decides the flags: true gives 10 and false gives 2. "FORM1"
    // differs from "Form1" only in case, yet the engine is told of both.
    EXPECT_EQ(log->namedItems, (std::vector<Item>{{"Form1", 10}, {"Data", 2}, {"FORM1", 2}}));
    IDispatchRef item;
    // The site looks names up without regard to case, so "form1" finds the entry made as "Form1".
    EXPECT_EQ(runner.Site()->GetItemInfo("form1", SCRIPTINFO_IUNKNOWN, item), S_OK);
    EXPECT_EQ(item, form);  // a second name keeps the first object
    EXPECT_EQ(runner.GlobalNames(), std::vector<std::string>{"Form1"});
}

TEST_F(AxScriptRunnerTest, ItemInfoAnswersEmptyForUnknownNamesAndRefusesTheEmptyName) {
    TFakeScriptRunner runner(nullptr, "");
    runner.AddItem("Form1", false, std::make_shared<EmptyObject>());
    // Starts with an object, so the null after the first lookup proves that an unknown name clears
    // the output and does not merely leave it alone.
    IDispatchRef item = std::make_shared<EmptyObject>();
    EXPECT_EQ(runner.Site()->GetItemInfo("Never", SCRIPTINFO_IUNKNOWN, item), S_OK);
    EXPECT_EQ(item, nullptr);
    // The name is known here, but the mask 2 lacks the SCRIPTINFO_IUNKNOWN bit, so the call
    // succeeds without giving the object.
    EXPECT_EQ(runner.Site()->GetItemInfo("Form1", 2, item), S_OK);
    EXPECT_EQ(item, nullptr);
    EXPECT_EQ(runner.Site()->GetItemInfo("", SCRIPTINFO_IUNKNOWN, item), E_NOTIMPL);
}

// No item is added, so the answer comes from the name given to the constructor, matched without
// regard to case. The wrapper is a real dispatch that holds no object, and is not the shared
// NullWrapper.
TEST_F(AxScriptRunnerTest, TheSitesOwnNameGivesAWrapperWithoutObject) {
    TFakeScriptRunner runner(nullptr, "Report1");
    IDispatchRef item;
    EXPECT_EQ(runner.Site()->GetItemInfo("REPORT1", SCRIPTINFO_IUNKNOWN, item), S_OK);
    ASSERT_NE(item, nullptr);
    EXPECT_TRUE(Disp2Object(item.get()).IsNone());
    EXPECT_NE(item, NullWrapper());
}

// AddItem must leave no entry behind when the engine answers E_FAIL, or the site would offer an
// object the engine has never accepted.
TEST_F(AxScriptRunnerTest, AnItemTheEngineRefusesLeavesTheSite) {
    TFakeScriptRunner runner(nullptr, "");
    log->addItemAnswer = E_FAIL;
    runner.AddItem("Form1", true, std::make_shared<EmptyObject>());
    IDispatchRef item;
    runner.Site()->GetItemInfo("Form1", SCRIPTINFO_IUNKNOWN, item);
    EXPECT_EQ(item, nullptr);
}

TEST_F(AxScriptRunnerTest, ParsingGivesTheTextAndConnectsTheEngine) {
    TFakeScriptRunner runner(nullptr, "");
    EXPECT_TRUE(runner.ParseScript("function Add(a, b) { return a + b; }"));
    EXPECT_EQ(log->parsedText, "function Add(a, b) { return a + b; }");
    EXPECT_EQ(log->parseFlags, SCRIPTTEXT_HOSTMANAGESSOURCE);
    // The state change is the last call, so the engine is connected only after it has taken the
    // text.
    EXPECT_EQ(log->calls.back(), "SetScriptState 2");
    EXPECT_EQ(Engine().GetScriptState(), ScriptState::Connected);
}

// With no text ParseScriptText is skipped altogether, yet the engine is connected and the result
// is true.
TEST_F(AxScriptRunnerTest, AnEmptyTextOnlyConnects) {
    TFakeScriptRunner runner(nullptr, "");
    EXPECT_TRUE(runner.ParseScript(""));
    EXPECT_EQ(log->calls,
              (std::vector<std::string>{"SetScriptSite", "InitNew", "SetScriptState 2"}));
}

// No state change follows the failed parse, so ParseScriptText stays the last call in the log.
TEST_F(AxScriptRunnerTest, ATextThatDoesNotParseIsNotConnected) {
    TFakeScriptRunner runner(nullptr, "");
    log->parseAnswer = SCRIPT_E_REPORTED;
    EXPECT_FALSE(runner.ParseScript("function ("));
    EXPECT_EQ(log->calls.back(), "ParseScriptText");
}

TEST_F(AxScriptRunnerTest, EngineErrorsReachTheErrorHandlerAndItsAnswerGoesBack) {
    TFakeScriptRunner runner(nullptr, "");
    std::vector<std::pair<std::int32_t, std::int32_t>> positions;
    bool continueScript = true;
    runner.SetErrorHandler([&](platform::TObject* sender, const ExcepInfo& info,
                               std::int32_t charNo, std::int32_t lineNo, bool& handled) {
        EXPECT_EQ(sender, &runner);
        EXPECT_EQ(info.bstrDescription, "'x' is undefined");
        // Stored as line, then character, the reverse of the order in which the handler receives
        // them.
        positions.emplace_back(lineNo, charNo);
        handled = continueScript;
    });
    ActiveScriptError error;
    error.Info.bstrDescription = "'x' is undefined";
    error.Line = 2;
    error.Character = 4;

    // The handler's answer becomes the engine's result: handled true gives S_OK and false gives
    // E_FAIL. The position and text of the error stay readable on the runner afterwards.
    EXPECT_EQ(Engine().site_->OnScriptError(error), S_OK);
    continueScript = false;
    EXPECT_EQ(Engine().site_->OnScriptError(error), E_FAIL);
    EXPECT_EQ(runner.LastErrorLine(), 2);
    EXPECT_EQ(runner.LastErrorChar(), 4);
    EXPECT_EQ(runner.LastErrorText(), "'x' is undefined");

    // The handler would still answer false here, so E_FAIL alone would not show the effect of the
    // flag; the count staying at two does.
    runner.Site()->SetStopFlag(true);
    EXPECT_EQ(Engine().site_->OnScriptError(error), E_FAIL);
    EXPECT_EQ(positions.size(), 2u);  // dropped without asking once stopped
}

// Without a handler nothing can mark the error as handled, so the result is the same E_FAIL as for
// a handler that answers false.
TEST_F(AxScriptRunnerTest, AnErrorWithoutHandlerEndsTheCall) {
    TFakeScriptRunner runner(nullptr, "");
    EXPECT_EQ(Engine().site_->OnScriptError(ActiveScriptError{}), E_FAIL);
}

TEST_F(AxScriptRunnerTest, AnotherClassIdReplacesTheEngineWithoutItsItems) {
    TFakeScriptRunner runner(nullptr, "");
    runner.AddItem("Form1", true, std::make_shared<EmptyObject>());
    // Setting the id the runner already has keeps its engine, and with it the items.
    runner.SetCatID(std::string(kFakeClassId));
    EXPECT_EQ(engines.size(), 1u);

    // A different id closes the old engine once and starts a new one. Items added before are not
    // carried over, so a caller has to add them again.
    runner.SetCatID(std::string(kOtherFakeClassId));
    EXPECT_EQ(engines.size(), 2u);
    EXPECT_EQ(log->closes, 1);
    EXPECT_EQ(runner.CatID(), kOtherFakeClassId);
    IDispatchRef item;
    runner.Site()->GetItemInfo("Form1", SCRIPTINFO_IUNKNOWN, item);
    EXPECT_EQ(item, nullptr);
}

TEST_F(AxScriptRunnerTest, StoppingClosesTheEngineAndCallsThenDoNothing) {
    TFakeScriptRunner runner(nullptr, "");
    ASSERT_TRUE(runner.ParseScript("x"));
    EXPECT_NE(runner.GetScriptDispatch(), nullptr);
    runner.StopScript();
    EXPECT_EQ(log->closes, 1);
    EXPECT_EQ(runner.GetScriptDispatch(), nullptr);
    // Stopping also takes the site away, so code that holds a stopped runner must check Site()
    // before using it.
    EXPECT_EQ(runner.Site(), nullptr);
    // Starts as 3, so an Empty result shows that CallRoutine resets it even when there is no
    // engine to call.
    Variant result = Variant(std::int32_t{3});
    runner.CallRoutine("Add", {}, result);
    EXPECT_TRUE(platform::VarIsEmpty(result));
    EXPECT_FALSE(runner.ParseScript("x"));
}

// The inner braces end the runner's life before the check; the log belongs to the fixture and
// outlives it.
TEST_F(AxScriptRunnerTest, DestroyingTheRunnerClosesTheEngine) {
    { TFakeScriptRunner runner(nullptr, ""); }
    EXPECT_EQ(log->closes, 1);
}

TEST_F(AxScriptRunnerTest, VariablesComeFromTheEngine) {
    TFakeScriptRunner runner(nullptr, "");
    // The stale entry shows that the list is replaced and not appended to.
    std::vector<std::string> names = {"stale"};
    runner.GetVarList(names);
    EXPECT_EQ(names, (std::vector<std::string>{"Total", "Count"}));
}

TEST(AxScriptRunnerClassesTest, TheSevenLanguagesAreRegisteredByExtensionAndLanguage) {
    // Another test in this program registers the runners as well, so repeating the registration
    // has to be harmless.
    RegisterAxScriptRunners();
    struct Case {
        std::string_view extension;
        std::string_view language;
        std::string_view className;
    };
    // The letter case varies on purpose, as in "VBS" and "vbscript", since both lookups have to
    // ignore it. Each pair must lead to the same class object, which is compared by pointer.
    const Case cases[] = {
        {"VBS", "vbscript", "TVbScriptRunner"},
        {"vbe", "VBScriptEncode", "TVbScriptEncodeRunner"},
        {"js", "JavaScript", "TJavaScriptRunner"},
        {"jse", "JavaScriptEncode", "TJavaScriptEncodeRunner"},
        {"py", "PythonScript", "TPythonScriptRunner"},
        {"pl", "PerlScript", "TPerlScriptRunner"},
        {"bas", "EnableScript", "TEnableScriptRunner"},
    };
    for (const Case& c : cases) {
        const TScriptRunnerClass* byExtension = FindRunnerByExtension(c.extension);
        ASSERT_NE(byExtension, nullptr) << c.extension;
        EXPECT_EQ(byExtension->ClassInfo->Name(), c.className);
        EXPECT_TRUE(byExtension->ClassInfo->InheritsFrom(TAxScriptRunner::StaticClassInfo()));
        EXPECT_EQ(FindRunnerByLanguage(c.language), byExtension) << c.language;
    }
}

// These languages are registered although they cannot run, so the lookup succeeds and the failure
// comes only from Create.
TEST(AxScriptRunnerClassesTest, LanguagesWithoutEngineSayTheyAreNotInstalled) {
    RegisterAxScriptRunners();
    struct Case {
        std::string_view language;
        std::string_view message;
    };
    // There are two kinds of message: one for a language with no engine, and one for the encoded
    // languages, which names the plain language to use after decoding.
    const Case cases[] = {
        {"PerlScript",
         "PerlScript is not installed: no script engine for this language is available"},
        {"PythonScript",
         "PythonScript is not installed: no script engine for this language is available"},
        {"EnableScript",
         "EnableScript is not installed: no script engine for this language is available"},
        {"JavaScriptEncode",
         "JavaScriptEncode scripts are encoded and cannot be run: decode the script and run it "
         "as JavaScript"},
        {"VBScriptEncode",
         "VBScriptEncode scripts are encoded and cannot be run: decode the script and run it as "
         "VBScript"},
    };
    for (const Case& c : cases) {
        const TScriptRunnerClass* runnerClass = FindRunnerByLanguage(c.language);
        ASSERT_NE(runnerClass, nullptr);
        try {
            runnerClass->Create(nullptr, "");
            // Reached only when Create does not throw; without it a runner made by mistake would
            // pass unnoticed.
            ADD_FAILURE() << c.language << " made a runner";
        } catch (const EScriptEngineNotInstalled& e) {
            EXPECT_EQ(std::string_view(e.what()), c.message);
        }
    }
}

// A registered factory that returns null is a different failure from an id nobody registered, and
// has its own exception type.
TEST(ScriptEnginesTest, AFactoryWithoutEngineCannotStartIt) {
    constexpr std::string_view kBroken = "{6B0F55A0-0000-4000-8000-0000000B0E4E}";
    RegisterScriptEngine(kBroken, [] { return IActiveScriptRef(); });
    try {
        CreateScriptEngine(kBroken);
        ADD_FAILURE();
    } catch (const SScriptEngineRunException& e) {
        EXPECT_EQ(std::string_view(e.what()), "Scripting engine can't be started");
    }
    // The registry is shared by the whole program, so the entry must not outlast the test.
    UnregisterScriptEngine(kBroken);
    EXPECT_FALSE(IsScriptEngineInstalled(kBroken));
}

// The message repeats the class id as it was passed in, so the error tells which engine was
// wanted.
TEST(ScriptEnginesTest, AnUnknownClassIdIsNamedInTheError) {
    try {
        CreateScriptEngine("{00000000-0000-0000-0000-000000000001}");
        ADD_FAILURE();
    } catch (const EScriptEngineNotInstalled& e) {
        EXPECT_EQ(std::string_view(e.what()),
                  "No script engine is installed for the class "
                  "{00000000-0000-0000-0000-000000000001}");
    }
}

}  // namespace
}  // namespace koralind::script
