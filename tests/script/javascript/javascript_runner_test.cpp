/*
 * Runs JavaScript through the runner of that language and checks both directions: the host calling
 * script routines by name, and scripts using native objects. TReportPage is the native side;
 * RegisterOnce gives the bridge its methods, and a test adds the page as a global item so that
 * scripts reach its members with or without the "Page" prefix. Items have to be added before
 * ParseScript, because top-level statements already run there. The fixture's handler records each
 * error and leaves it unhandled, so an empty list shows that none was reported.
 */
#include <gtest/gtest.h>

#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "platform/class_info_builder.h"
#include "platform/component.h"
#include "platform/variant_convert.h"
#include "script/comp_wrapper.h"
#include "script/host/ax_script_runner.h"
#include "script/javascript/javascript_engine.h"
#include "script/object_bridge.h"
#include "script/registry.h"
#include "script/runner_classes.h"

namespace koralind::script::javascript {
namespace {

using platform::Variant;

// A report page as report scripts see it: a title and the content they append to.
class TReportPage : public platform::TComponent {
public:
    explicit TReportPage(platform::TComponent* owner) : TComponent(owner) {}

    static const platform::TClassInfo& StaticClassInfo() {
        // A single static object, so each call returns the same class info and the registrations
        // made for it apply to every page.
        static const platform::TClassInfo info =
            platform::TClassInfoBuilder<TReportPage>("TReportPage",
                                                     &platform::TComponent::StaticClassInfo())
                .String("Title", &TReportPage::Title, &TReportPage::SetTitle)
                .Build();
        return info;
    }
    const platform::TClassInfo& ClassInfo() const override { return StaticClassInfo(); }

    std::string Title() const { return title_; }
    void SetTitle(std::string title) { title_ = std::move(title); }

    // Not published as a property, so scripts change it only through the registered AddToContent
    // and AddLines.
    std::string content;
    int clears = 0;
    // Clear interrupts the runner when it has run this often.
    int interruptAt = -1;
    // Not owned. While it is null, or interruptAt keeps its -1, Clear only counts.
    TScriptRunner* runner = nullptr;

private:
    std::string title_ = "Stamps";
};

// The fixture calls this before each test, but the registries are global; the static initialiser
// makes the registrations happen once in the program.
void RegisterOnce() {
    static const bool registered = [] {
        RegisterAxScriptRunners();
        RegisterJavaScriptEngine();
        const platform::TClassInfo& page = TReportPage::StaticClassInfo();
        RegisterClassList({&page});
        RegisterMethod(page, "AddToContent",
                       [](TReportPage& self, std::string text) { self.content += text; });
        RegisterMethod(page, "Clear", [](TReportPage& self) {
            // Counts first and compares afterwards, so interruptAt = 3 interrupts from inside the
            // third call, while the script is still running.
            if (++self.clears == self.interruptAt && self.runner != nullptr) {
                self.runner->DoInterrupt();
            }
        });
        // The elements arrive as strings whatever they were in the script. The returned count
        // shows how many were passed.
        RegisterMethod(page, "AddLines", [](TReportPage& self, std::span<const std::string> lines) {
            for (const std::string& line : lines) self.content += line + ";";
            return static_cast<std::int32_t>(lines.size());
        });
        // The return type is spelled out because the body only throws; it would otherwise be
        // deduced as void.
        RegisterMethod(page, "Publish", [](TReportPage&) -> std::int32_t {
            throw std::runtime_error("The page is empty");
        });
        // An indexed property that is not the class's default one.
        RegisterIndexedProperty(
            &page, "Heading", 1, false,
            [](const TInstance& self, TArgs params, Variant& result) {
                // The cast to a reference throws if the instance is not a page, so no other object
                // can be read as one.
                auto& owner = dynamic_cast<TReportPage&>(*self.Object);
                result = Variant(owner.Title() + " " + platform::VarToStr(params[0]));
            },
            {});
        // Registered without a class, so it belongs to the global dispatch, and a script sees it
        // only after that dispatch has been added as an item.
        RegisterProc(nullptr, "JsTwice", TMethodKind::mtProc,
                     [](std::int32_t value) { return 2 * value; });
        return true;
    }();
    (void)registered;
}

class JavaScriptRunnerTest : public ::testing::Test {
protected:
    void SetUp() override {
        RegisterOnce();
        const TScriptRunnerClass* runnerClass = FindRunnerByLanguage("JavaScript");
        ASSERT_NE(runnerClass, nullptr);
        runner = runnerClass->Create(nullptr, "Report");
        runner->SetErrorHandler([this](platform::TObject*, const ExcepInfo& info,
                                       std::int32_t charNo, std::int32_t lineNo, bool& handled) {
            errors.push_back({info.bstrDescription, lineNo, charNo});
            handled = false;
        });
    }
    void TearDown() override {
        // The runner goes first, while the error list its handler writes to and the page its items
        // refer to still exist. Left to member destruction, the page and the list would die before
        // it.
        runner->FreeRunner();
        runner.reset();
    }

    // Takes the arguments in script order and reverses them, because CallRoutine expects the last
    // one first: Add(2, 3) is sent as {3, 2}. The result stays Empty when the routine fails or the
    // runner has stopped.
    Variant Call(const std::string& name, std::vector<Variant> args = {}) {
        std::reverse(args.begin(), args.end());
        Variant result;
        runner->CallRoutine(name, args, result);
        return result;
    }

    struct Error {
        std::string description;
        std::int32_t line;
        std::int32_t character;
    };

    std::unique_ptr<TScriptRunner> runner;
    std::vector<Error> errors;
    TReportPage page{nullptr};
};

TEST_F(JavaScriptRunnerTest, TheRunnerIsTheJavaScriptOne) {
    EXPECT_EQ(runner->ClassName(), "TJavaScriptRunner");
    EXPECT_EQ(FindRunnerByExtension("JS"), FindRunnerByLanguage("javascript"));
}

TEST_F(JavaScriptRunnerTest, ARoutineIsCalledByName) {
    ASSERT_TRUE(runner->ParseScript("function Add(a, b) { return a + b; }"));
    EXPECT_EQ(Call("Add", {Variant(std::int32_t{2}), Variant(std::int32_t{3})}),
              Variant(std::int32_t{5}));
    Variant result;
    // The text only declares a function, so running it leaves nothing to return and the result is
    // Empty.
    runner->Run(result);
    EXPECT_TRUE(platform::VarIsEmpty(result));
    EXPECT_TRUE(errors.empty());
}

TEST_F(JavaScriptRunnerTest, AReportScriptAppendsToItsPageThroughTheBridge) {
    // Adding the global dispatch as a global item is what lets the script call JsTwice by its bare
    // name.
    runner->AddItem("vcl", true, GetObjectDispatch(nullptr));
    runner->AddItem("Page", true, GetObjectDispatch(&page));
    ASSERT_TRUE(
        runner->ParseScript("function qxp1() {\r\n"
                            "  AddToContent('<h1>' + Title + '</h1>');\r\n"
                            "  Page.AddToContent('<p>' + JsTwice(21) + '</p>');\r\n"
                            "  Clear();\r\n"
                            "}\r\n"
                            "function qxf2() { return Page.Title.length; }"));
    Call("qxp1");
    // Both ways of reaching the page, bare and through Page, append to the same object.
    // JsTwice(21) gives the 42.
    EXPECT_EQ(page.content, "<h1>Stamps</h1><p>42</p>");
    EXPECT_EQ(page.clears, 1);
    // The length is taken from the native title "Stamps", which has six letters.
    EXPECT_EQ(Call("qxf2"), Variant(std::int32_t{6}));
    EXPECT_TRUE(errors.empty());
}

TEST_F(JavaScriptRunnerTest, AScriptArrayPassesAsAnOpenArray) {
    runner->AddItem("Page", true, GetObjectDispatch(&page));
    ASSERT_TRUE(runner->ParseScript("function run() { return AddLines(['a', 'b', 3]); }"));
    EXPECT_EQ(Call("run"), Variant(std::int32_t{3}));
    // The number 3 has become the text "3" on its way into the open array of strings.
    EXPECT_EQ(page.content, "a;b;3;");
    EXPECT_TRUE(errors.empty());
}

TEST_F(JavaScriptRunnerTest, AScriptWritesAPublishedProperty) {
    runner->AddItem("Page", true, GetObjectDispatch(&page));
    // No routine is called: both statements run during the parse. The first writes through the
    // bare name, and the second reads "Coins" back and appends the mark.
    ASSERT_TRUE(runner->ParseScript("Title = 'Coins'; Page.Title += '!';"));
    EXPECT_EQ(page.Title(), "Coins!");
}

TEST_F(JavaScriptRunnerTest, AnEventRoutineChangesItsVarParameter) {
    runner->AddItem("Page", true, GetObjectDispatch(&page));
    ASSERT_TRUE(
        runner->ParseScript("function EditKeyPress(Sender, Key) {\n"
                            "  if (Key == 13 && Sender === Page) Key.value = 0;\n"
                            "}"));
    Variant key = Variant(std::int32_t{13});
    // Already in last-to-first order, Key before Sender, so this goes straight to CallRoutine and
    // not through Call. Key is passed by reference, which lets the script's assignment to
    // Key.value reach the local variant.
    std::vector<Variant> args = {Variant::ByRef(&key), VarFromObject(&page)};
    Variant result;
    runner->CallRoutine("EditKeyPress", args, result);
    // Zero also shows that Sender === Page held: the object passed as an argument and the named
    // item are the same to the script. Otherwise the key would still be 13.
    EXPECT_EQ(platform::VarToInteger(key), 0);
    EXPECT_TRUE(errors.empty());
}

TEST_F(JavaScriptRunnerTest, ErrorsReachTheErrorHandlerWithZeroBasedLines) {
    ASSERT_TRUE(
        runner->ParseScript("function ok() { return 1; }\n"
                            "function bad() {\n"
                            "  return undefinedName;\n"
                            "}"));
    Call("bad");
    ASSERT_EQ(errors.size(), 1u);
    // The faulty statement is on the third line of the text, which counts as 2.
    EXPECT_EQ(errors[0].line, 2);
    EXPECT_EQ(errors[0].character, 0);
    EXPECT_EQ(runner->LastErrorLine(), 2);
    EXPECT_NE(runner->LastErrorText().find("undefinedName"), std::string::npos);
}

// The failure is reported twice: by the false result and through the error handler.
TEST_F(JavaScriptRunnerTest, ASyntaxErrorFailsTheParse) {
    EXPECT_FALSE(runner->ParseScript("function (\n"));
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_EQ(errors[0].line, 0);
}

TEST_F(JavaScriptRunnerTest, AWrongArgumentCountOfANativeMethodIsReportedAtItsLine) {
    runner->AddItem("Page", true, GetObjectDispatch(&page));
    ASSERT_TRUE(runner->ParseScript("function run() {\n  Page.Clear(1, 2);\n}"));
    Call("run");
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_EQ(errors[0].line, 1);
    EXPECT_EQ(errors[0].description, "Wrong number of arguments or invalid property assignment");
    // The count is checked before the native method runs, so Clear has not been entered.
    EXPECT_EQ(page.clears, 0);
}

TEST_F(JavaScriptRunnerTest, ANativeExceptionReachesTheHandlerWithItsMessage) {
    runner->AddItem("Page", true, GetObjectDispatch(&page));
    ASSERT_TRUE(runner->ParseScript("function run() {\n\n  return Publish();\n}"));
    EXPECT_TRUE(platform::VarIsEmpty(Call("run")));
    ASSERT_EQ(errors.size(), 1u);
    // The empty line in the text counts too: Publish is called on the third line, so the position
    // is 2.
    EXPECT_EQ(errors[0].line, 2);
    EXPECT_EQ(errors[0].description, "The page is empty");
}

TEST_F(JavaScriptRunnerTest, ANativeExceptionIsCaughtInTheScriptWithItsMessage) {
    runner->AddItem("Page", true, GetObjectDispatch(&page));
    ASSERT_TRUE(runner->ParseScript(
        "function run() {\n"
        "  try { Publish(); } catch (e) { return e.description + '|' + (e.number < 0); }\n"
        "}"));
    // The script sees the native message as e.description. The number is negative because a
    // failing HRESULT has its top bit set and is read as a signed value. As the script caught the
    // error, the handler is not asked.
    EXPECT_EQ(platform::VarToStr(Call("run")), "The page is empty|true");
    EXPECT_TRUE(errors.empty());
}

TEST_F(JavaScriptRunnerTest, ANonDefaultIndexedPropertyIsReadWithItsIndex) {
    runner->AddItem("Page", true, GetObjectDispatch(&page));
    ASSERT_TRUE(
        runner->ParseScript("function run() { return Page.Heading(1) + ', ' + Heading('two'); }"));
    // The property is read in call form, with the index as argument: 1 gives "Stamps 1", and the
    // bare name with 'two' gives "Stamps two".
    EXPECT_EQ(platform::VarToStr(Call("run")), "Stamps 1, Stamps two");
    EXPECT_TRUE(errors.empty());
}

TEST_F(JavaScriptRunnerTest, VariablesAreListed) {
    ASSERT_TRUE(runner->ParseScript("var total = 0; function f() {}"));
    std::vector<std::string> names;
    runner->GetVarList(names);
    // The function f is declared in the same text but is not listed as a variable.
    EXPECT_EQ(names, std::vector<std::string>{"total"});
    Variant value;
    runner->SetVarValue("total", Variant(std::int32_t{7}));
    runner->GetVarValue("total", value);
    EXPECT_EQ(value, Variant(std::int32_t{7}));
}

TEST_F(JavaScriptRunnerTest, InterruptingFromANativeCallEndsTheRunningRoutine) {
    runner->AddItem("Page", true, GetObjectDispatch(&page));
    page.interruptAt = 3;
    page.runner = runner.get();
    ASSERT_TRUE(runner->ParseScript("function run() { for (var i = 0; i < 100; i++) Clear(); }"));
    Call("run");
    // The loop would call Clear 100 times; the interrupt ends it at the third. That is no script
    // error, so the handler stays silent, but the runner has no dispatch afterwards and later
    // calls give Empty.
    EXPECT_EQ(page.clears, 3);
    EXPECT_TRUE(errors.empty());
    EXPECT_EQ(runner->GetScriptDispatch(), nullptr);
    EXPECT_TRUE(platform::VarIsEmpty(Call("run")));
}

TEST_F(JavaScriptRunnerTest, StoppingEndsTheScript) {
    ASSERT_TRUE(runner->ParseScript("function f() { return 1; }"));
    runner->StopScript();
    EXPECT_EQ(runner->GetScriptDispatch(), nullptr);
    // The routine would return 1 if it still ran, so Empty shows that the call never reached the
    // script.
    EXPECT_TRUE(platform::VarIsEmpty(Call("f")));
}

}  // namespace
}  // namespace koralind::script::javascript
