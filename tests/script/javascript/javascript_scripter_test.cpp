// JavaScript through the scripter, as add-ins, reports and templates use it: named objects with
// global members, an event bound to a script function, errors through OnError with 1-based
// positions.

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/class_info_builder.h"
#include "platform/component.h"
#include "platform/variant_convert.h"
#include "script/host/ax_script_runner.h"
#include "script/javascript/javascript_engine.h"
#include "script/registry.h"
#include "script/scripter/script_running.h"
#include "script/scripter/scripter.h"
#include "tests/script/scripter/scripter_fixture.h"
#include "tests/script/scripter/temp_folder.h"

namespace koralind::script::javascript {
namespace {

using platform::Variant;

using TJsKeyEvent = std::function<void(platform::TObject* sender, std::int32_t& key)>;

// A field control reduced to what its scripts touch, and a report page to append to.
class TJsTestEdit : public platform::TComponent {
public:
    explicit TJsTestEdit(platform::TComponent* owner) : TComponent(owner) {}
    static const platform::TClassInfo& StaticClassInfo() {
        using B = TJsTestEdit;
        // Built on the first call and kept for the whole process, so its address can be registered
        // and handed out. Content is left out of it, so scripts reach that field only through the
        // registered AddToContent.
        static const platform::TClassInfo info =
            platform::TClassInfoBuilder<B>("TJsTestEdit", &platform::TComponent::StaticClassInfo())
                .String(
                    "Text", [](const B& b) { return b.Text; },
                    [](B& b, std::string v) { b.Text = std::move(v); })
                .String(
                    "Caption", [](const B& b) { return b.Caption; },
                    [](B& b, std::string v) { b.Caption = std::move(v); })
                .Event("OnKey", "TJsKeyEvent", &B::OnKey)
                .Build();
        return info;
    }
    const platform::TClassInfo& ClassInfo() const override { return StaticClassInfo(); }

    // Passes its own copy of key by reference, so the return value is what the handler left in it.
    // With no handler bound the key comes back unchanged.
    std::int32_t PressKey(std::int32_t key) {
        if (OnKey) OnKey(this, key);
        return key;
    }

    std::string Text;
    // A start value the scripts never use themselves, so a test can tell this Caption from a
    // script variable of the same name.
    std::string Caption = "edit";
    std::string Content;
    TJsKeyEvent OnKey;
};

// The initializer of a function-local static runs once per process, so every test may call this
// and the natives are still registered a single time.
void RegisterScripterNativesOnce() {
    static const bool registered = [] {
        RegisterAxScriptRunners();
        RegisterJavaScriptEngine();
        RegisterEventType<TJsKeyEvent>("TJsKeyEvent");
        RegisterClassList({&TJsTestEdit::StaticClassInfo()});
        RegisterMethod(TJsTestEdit::StaticClassInfo(), "AddToContent",
                       [](TJsTestEdit& self, std::string text) { self.Content += text; });
        return true;
    }();
    (void)registered;
}

class JavaScriptScripterTest : public script::testing::ScripterFixture {
protected:
    JavaScriptScripterTest() : ScripterFixture("JavaScript") {}

    // Registers the class, its event type and its method before the base fixture sets itself up,
    // so they are known before a test body starts.
    void SetUp() override {
        RegisterScripterNativesOnce();
        ScripterFixture::SetUp();
    }
};

TEST_F(JavaScriptScripterTest, ExecScriptCallsARoutine) {
    RegisterScripterNativesOnce();
    // Numbers, not texts: joined as strings the two would give 32 instead of 5. The sum is the
    // same either way round, so the order of the arguments is not checked here.
    Variant args[2] = {Variant(std::int32_t{3}), Variant(std::int32_t{2})};
    Variant result = ExecScript("JavaScript", {"function Add(a, b) {", "  return a + b;", "}"},
                                nullptr, "Add", args);
    EXPECT_EQ(platform::VarToInteger(result), 5);
}

TEST_F(JavaScriptScripterTest, GlobalMembersAreUsableUnqualifiedAndScriptGlobalsWin) {
    TJsTestEdit edit(nullptr);
    edit.SetName("edTitle");
    edit.Text = "draft";
    // The last argument makes the object's members global, which lets the script write Text and
    // AddToContent without edTitle in front.
    scripter.AddObjectToScript(&edit, "edTitle", true);
    scripter.SetScriptText(
        "var Caption = 'script';\n"
        "function Tidy() {\n"
        "  Text = Text.toUpperCase();\n"
        "  AddToContent('[' + Text + '|' + Caption + '|' + edTitle.Caption + ']');\n"
        "}");
    Variant result;
    // Text goes from draft to DRAFT in the object itself. The bare Caption then finds the script's
    // variable and edTitle.Caption the object's, which gives [DRAFT|script|edit].
    scripter.CallNoParamsMethod("Tidy", result);
    EXPECT_EQ(edit.Text, "DRAFT");
    EXPECT_EQ(edit.Content, "[DRAFT|script|edit]");
    // The var statement made a variable of the script and did not write through to the object's
    // property of that name.
    EXPECT_EQ(edit.Caption, "edit");
    EXPECT_TRUE(errors.empty());
}

TEST_F(JavaScriptScripterTest, ABoundEventChangesItsVarParameter) {
    TJsTestEdit edit(nullptr);
    edit.SetName("edTitle");
    TJsTestEdit note(nullptr);
    note.SetName("edNote");
    scripter.AddObjectToScript(&edit, "edTitle", true);
    scripter.AddObjectToScript(&note, "edNote", true);
    // A var parameter arrives as an object: it compares with a number through ==, and assigning
    // its value member changes the caller's variable. Assigning Key itself would only rebind the
    // script's local name. Sender === edTitle needs one script object per native object.
    scripter.SetScriptText(
        "function edTitle_Key(Sender, Key) {\n"
        "  if (Key == 13 && Sender === edTitle) {\n"
        "    Key.value = 0;\n"
        "    edNote.Text = 'entered';\n"
        "  }\n"
        "}");
    // The binding joins component, event and routine by name. No Run comes before PressKey, so
    // raising the event has to be enough to get the script going.
    TEventItem& binding = scripter.Events().Add();
    binding.SetComponent(&edit);
    binding.SetEvent("OnKey");
    binding.SetScriptMethod("edTitle_Key");

    // Key 65 fails the condition, so neither the key nor the note may change. Key 13 then takes
    // the branch and comes back as 0.
    EXPECT_EQ(edit.PressKey(65), 65);
    EXPECT_EQ(note.Text, "");
    EXPECT_EQ(edit.PressKey(13), 0);
    EXPECT_EQ(note.Text, "entered");
    EXPECT_TRUE(errors.empty());
}

TEST_F(JavaScriptScripterTest, ARunTimeErrorReachesOnErrorWithItsLine) {
    // x is 1, so x.missing is undefined and reading deeper from it throws the TypeError on the
    // third line.
    scripter.SetScriptText("function Fail() {\n  var x = 1;\n  return x.missing.deeper;\n}");
    Variant result;
    scripter.CallNoParamsMethod("Fail", result);
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_NE(errors[0].find("TypeError"), std::string::npos);
    // The recorded text ends in line:character after its last space. The character is 1 although
    // the statement is indented by two spaces, so it is no column to rely on.
    EXPECT_EQ(errors[0].substr(errors[0].rfind(' ') + 1), "3:1");
    EXPECT_TRUE(scripter.RunFailed());
}

TEST_F(JavaScriptScripterTest, UseExceptionsRaisesTheErrorWithItsPosition) {
    // With no handler to take the error, the exception is the one way left for it to reach the
    // caller.
    scripter.OnError = nullptr;
    scripter.SetUseExceptions(true);
    scripter.SetScriptText("function Fail() {\n\n  missing();\n}");
    Variant result;
    try {
        scripter.CallNoParamsMethod("Fail", result);
        // Without this the test would pass when nothing is thrown, since the checks stand in the
        // catch block.
        ADD_FAILURE() << "no exception";
    } catch (const std::exception& e) {
        std::string text = e.what();
        EXPECT_NE(text.find("JavaScript runtime error"), std::string::npos) << text;
        EXPECT_NE(text.find(" at Line:3, Char:1. "), std::string::npos) << text;
    }
}

TEST_F(JavaScriptScripterTest, TopLevelCodeRunsOnceAndRunDoesNothingMore) {
    TJsTestEdit edit(nullptr);
    edit.SetName("Koralind");
    scripter.AddObjectToScript(&edit, "Koralind", true);
    scripter.SetScriptText("AddToContent('ran;');");
    // The first Run executes the top-level statement. A second execution would leave ran;ran; in
    // Content.
    scripter.Run();
    scripter.Run();
    EXPECT_EQ(edit.Content, "ran;");
}

TEST_F(JavaScriptScripterTest, EvaluateUsesTheCalculateTemplate) {
    EXPECT_EQ(platform::VarToInteger(scripter.Evaluate("1+2")), 3);
}

TEST_F(JavaScriptScripterTest, AUsedUnitsRoutinesAreReachedUnqualifiedAndByItsName) {
    // Declared before the scripter, so the folder outlives it and the unit's file is there
    // whenever it is loaded.
    testing::TTempFolder folder;
    folder.Write("Lib.js", "function LibTwice(x) { return 2 * x; }\nvar libLoaded = true;");
    TQXScripter main(nullptr);
    // early is computed by top-level code, so Lib must be loaded before main.js runs. The sum is 2
    // from early, 8 from LibTwice(4) and 2 from Lib.LibTwice(1), together 12.
    main.SetScriptFile(
        folder.Write("main.js",
                     "//USEUNIT Lib\n"
                     "var early = LibTwice(1);\n"
                     "function f() { return early + LibTwice(4) + Lib.LibTwice(1); }"));
    // main is a second scripter, so it gets a copy of the fixture's handler. Its errors would
    // otherwise not show up in errors.
    main.OnError = scripter.OnError;
    Variant result;
    main.CallNoParamsMethod("f", result);
    EXPECT_EQ(platform::VarToInteger(result), 12);
    EXPECT_TRUE(errors.empty()) << errors.front();
}

// A registered routine called by its bare name: the runner's own item and whatever the scripter
// adds come before the global object, and each of them may gain the name later, as the registry
// may change. "held" says whether the name is kept as the routine's function before the change,
// so that every change is also made on that form where the scripter allows it.
TEST_F(JavaScriptScripterTest, ARoutineByItsBareNameYieldsToWhatGainsTheNameLater) {
    struct World {
        TQXScripter& scripter;
        // A reference to the loop's own pointer: a step that unregisters or replaces the routine
        // updates what the cleanup after the case sees.
        TMethodInfo*& routine;
        std::vector<std::unique_ptr<TJsTestEdit>> objects;
        bool hostKnowsName = false;
    };
    using Step = std::function<void(World&)>;
    // JsScripterAddHost is registered once for all cases, so its function finds the World of the
    // running case through this pointer.
    static World* current = nullptr;
    // The scripter answers JsScripterNext as a host variable once its handler says so.
    const Step handleHostVariable = [](World& w) {
        // The flag is read at each query, so the name can become known while the handler stays the
        // same. Leaving id untouched means the name is not a host variable. The value 7 is
        // arbitrary, as OnGetUserVar ignores it.
        w.scripter.OnGetUserVarID = [&w](const std::string& name, std::int32_t& id) {
            if (w.hostKnowsName && name == "JsScripterNext") id = 7;
        };
        w.scripter.OnGetUserVar = [](const std::string&, std::int32_t, Variant& value) {
            value = Variant::FromOleStr("host");
        };
    };
    const Step nothing = [](World&) {};
    // With withComponent the object has a component called JsScripterNext, which its global
    // members then offer under the routine's bare name.
    auto addObject = [](World& w, const char* name, bool withComponent) {
        auto& owner = *w.objects.emplace_back(std::make_unique<TJsTestEdit>(nullptr));
        owner.SetName(name);
        if (withComponent) {
            auto* component = new TJsTestEdit(&owner);
            component->SetName("JsScripterNext");
            component->Caption = "component";
        }
        w.scripter.AddObjectToScript(&owner, name, true);
    };
    // Lets the script itself bring in the host variable, so the name changes its meaning between
    // two statements of one run.
    TMethodInfo* addHost =
        RegisterProc(nullptr, "JsScripterAddHost", TMethodKind::mtProc, [&handleHostVariable] {
            current->hostKnowsName = true;
            handleHostVariable(*current);
        });

    // Each case runs before, lets the script use the name once, compares the form with held,
    // applies change, then calls routine and compares its answer with expected.
    struct Case {
        const char* what;
        Step before;
        bool held;
        Step change;
        const char* routine;
        const char* expected;
    };
    // held is false exactly where before has already installed a host handler or an object with
    // global members. Either may gain the name without the scripter being told, so the name must
    // be looked up on each read.
    const Case cases[] = {
        {"a host variable handler set between runs", nothing, true,
         [&handleHostVariable](World& w) {
             w.hostKnowsName = true;
             handleHostVariable(w);
         },
         "kind", "string host"},
        {"a host variable handler set by a native call of the run", nothing, true, nothing,
         "addHostThenKind", "function 2 / string host"},
        {"a host handler that learns the name later", handleHostVariable, false,
         [](World& w) { w.hostKnowsName = true; }, "kind", "string host"},
        {"an object added later with a component of that name", nothing, true,
         [&addObject](World& w) { addObject(w, "edLater", true); }, "kind", "object component"},
        {"a component named later under an object added before",
         [&addObject](World& w) { addObject(w, "edOwner", false); }, false,
         [](World& w) {
             auto* component = new TJsTestEdit(w.objects.front().get());
             component->SetName("JsScripterNext");
             component->Caption = "component";
         },
         "kind", "object component"},
        {"the routine unregistered", nothing, true,
         [](World& w) { UnregisterProcedure("JsScripterNext", std::exchange(w.routine, nullptr)); },
         "kind", "ReferenceError"},
        {"the routine registered anew", nothing, true,
         [](World& w) {
             // Both routines are called with 1: the old one would answer 2, the new one 10, so a
             // function kept from the old registration would show.
             UnregisterProcedure("JsScripterNext", w.routine);
             w.routine = RegisterProc(nullptr, "JsScripterNext", TMethodKind::mtProc,
                                      [](std::int32_t value) { return value * 10; });
         },
         "kind", "function 10"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Registered afresh for each case, because a change may have removed or replaced the one
        // before. Called with 1 it answers 2, hence the function 2 expected at first.
        TMethodInfo* routine = RegisterProc(nullptr, "JsScripterNext", TMethodKind::mtProc,
                                            [](std::int32_t value) { return value + 1; });
        {
            // The inner block ends the scripter's life before the routine it was using is
            // unregistered.
            TQXScripter runner(nullptr);
            runner.SetLanguage("JavaScript");
            std::vector<std::string> runErrors;
            testing::RecordErrors(runner, runErrors);
            World world{runner, routine, {}, false};
            current = &world;
            c.before(world);
            // kind names the source that answered: a string is the host variable, a Caption the
            // component, otherwise the routine is called. For a missing name typeof does not throw
            // but the Caption read does, giving ReferenceError. held looks at the global's own
            // property: a data property counts as held, an accessor or no property as read.
            runner.SetScriptText(
                "var theGlobal = this;\n"
                "function kind() {\n"
                "  try {\n"
                "    if (typeof JsScripterNext == 'string') return 'string ' + JsScripterNext;\n"
                "    if (JsScripterNext.Caption !== undefined) return 'object ' + "
                "JsScripterNext.Caption;\n"
                "    return typeof JsScripterNext + ' ' + JsScripterNext(1);\n"
                "  } catch (e) { return e.name; }\n"
                "}\n"
                "function held() {\n"
                "  var d = Object.getOwnPropertyDescriptor(theGlobal, 'JsScripterNext');\n"
                "  return d !== undefined && 'value' in d ? 'held' : 'read';\n"
                "}\n"
                "function addHostThenKind() { var before = kind(); JsScripterAddHost();\n"
                "  return before + ' / ' + kind(); }");
            Variant result;
            // Comes before the held check, so the name has been used once and has its form by
            // then.
            runner.CallNoParamsMethod("kind", result);
            EXPECT_EQ(platform::VarToStr(result), "function 2");
            runner.CallNoParamsMethod("held", result);
            EXPECT_EQ(platform::VarToStr(result), c.held ? "held" : "read");
            c.change(world);
            runner.CallNoParamsMethod(c.routine, result);
            EXPECT_EQ(platform::VarToStr(result), c.expected);
            EXPECT_TRUE(runErrors.empty()) << runErrors.front();
            // world ends with this block, so the pointer must not keep its address.
            current = nullptr;
        }
        // Null after the case that unregistered the routine itself, which must not be done twice.
        if (routine != nullptr) UnregisterProcedure("JsScripterNext", routine);
    }
    // The registered function holds a reference to the local handleHostVariable, so it has to go
    // before the test returns.
    UnregisterProcedure("JsScripterAddHost", addHost);
}

TEST_F(JavaScriptScripterTest, AnUninstalledLanguageFailsWithAClearMessage) {
    // Accepted without complaint: the failure is expected from the first call, which is why only
    // that stands in the try block.
    scripter.SetLanguage("PerlScript");
    scripter.SetScriptText("sub f { 1 }");
    Variant result;
    try {
        scripter.CallNoParamsMethod("f", result);
        ADD_FAILURE() << "no exception";
    } catch (const std::exception& e) {
        EXPECT_EQ(std::string(e.what()),
                  "PerlScript is not installed: no script engine for this language is available");
    }
}

}  // namespace
}  // namespace koralind::script::javascript
