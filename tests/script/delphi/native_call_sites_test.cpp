// Late-bound calls of native routines and reads of native properties through the object bridge,
// run again and again from the same place in a script: what a site keeps of the member it found
// must give way whenever the call would go elsewhere, and a variable still receives what a var
// parameter writes.

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <stdexcept>
#include <string>

#include "platform/class_info_builder.h"
#include "platform/component.h"
#include "platform/variant_convert.h"
#include "script/comp_wrapper.h"
#include "script/delphi/delphi_runner.h"
#include "script/registry.h"
#include "tests/script/scripter/scripter_fixture.h"

namespace koralind::script::delphi {
namespace {

using platform::Variant;

// Native side of the bridge for these tests: one string property and no behaviour of its own. The
// routines scripts call on it are attached by RegisterMethod, not declared as C++ members.
class TDsSiteObject : public platform::TComponent {
public:
    explicit TDsSiteObject(platform::TComponent* owner) : TComponent(owner) {}
    static const platform::TClassInfo& StaticClassInfo() {
        using B = TDsSiteObject;
        // A function-local static gives one description at one address for the whole run. Method
        // registration and the parent link of TDsSiteCounter both refer to it through this
        // accessor, so it must stay a single object.
        static const platform::TClassInfo info =
            platform::TClassInfoBuilder<B>("TDsSiteObject",
                                           &platform::TComponent::StaticClassInfo())
                .String(
                    "Text", [](const B& b) { return b.Text; },
                    [](B& b, std::string v) { b.Text = std::move(v); })
                .Build();
        return info;
    }
    // Reports the class of the actual object through a base pointer. A derived class has to
    // override it again, otherwise its instances would present themselves as TDsSiteObject.
    const platform::TClassInfo& ClassInfo() const override { return StaticClassInfo(); }

    // Backs the Text property directly, so a change made from C++ is visible to the next script
    // read without any notification.
    std::string Text;
};

// The same routine name with its argument by value here and as a var parameter there.
class TDsSiteCounter : public TDsSiteObject {
public:
    using TDsSiteObject::TDsSiteObject;
    static const platform::TClassInfo& StaticClassInfo() {
        static const platform::TClassInfo info =
            platform::TClassInfoBuilder<TDsSiteCounter>("TDsSiteCounter",
                                                        &TDsSiteObject::StaticClassInfo())
                .Build();
        return info;
    }
    const platform::TClassInfo& ClassInfo() const override { return StaticClassInfo(); }
};

// Attaches the script routines to the class descriptions. Those outlive a single test, so the work
// sits in the initialiser of a static and runs once however many tests call it.
void RegisterCallSiteNativesOnce() {
    static const bool registered = [] {
        RegisterDelphiScriptRunner();
        RegisterClassList({&TDsSiteObject::StaticClassInfo(), &TDsSiteCounter::StaticClassInfo()});
        // By value and with no effect: a variable passed here must come back unchanged.
        RegisterMethod(TDsSiteObject::StaticClassInfo(), "Nudge",
                       [](TDsSiteObject&, std::int32_t) {});
        // Same name on the derived class, but the reference parameter makes it a var parameter, so
        // each call adds one to the caller's variable.
        RegisterMethod(TDsSiteCounter::StaticClassInfo(), "Nudge",
                       [](TDsSiteCounter&, std::int32_t& n) { ++n; });
        RegisterMethod(TDsSiteObject::StaticClassInfo(), "Halve",
                       [](TDsSiteObject&, std::int32_t n) {
                           // Any odd argument throws, negative ones included, since the remainder
                           // is then nonzero. The number in the text lets a test tell which call
                           // failed.
                           if (n % 2 != 0) throw std::runtime_error("odd: " + std::to_string(n));
                           return std::to_string(n / 2);
                       });
        RegisterMethod(TDsSiteObject::StaticClassInfo(), "Tag",
                       [](TDsSiteObject&, std::int32_t n) { return "L" + std::to_string(n); });
        // std::to_string writes six decimals, so 0.5 becomes 0.500000 and the first three
        // characters give 0.5. Spell('S', 1, 0.5) therefore returns S10.5.
        RegisterMethod(TDsSiteObject::StaticClassInfo(), "Spell",
                       [](TDsSiteObject&, std::string head, std::int32_t n, double tail) {
                           return head + std::to_string(n) + std::to_string(tail).substr(0, 3);
                       });
        RegisterMethod(TDsSiteObject::StaticClassInfo(), "Four",
                       [](TDsSiteObject&, bool first, std::int32_t n, std::string text,
                          double tail) {
                           return (first ? "T" : "F") + std::to_string(n) + text +
                                  std::to_string(tail).substr(0, 3);
                       });
        RegisterMethod(TDsSiteObject::StaticClassInfo(), "Zero",
                       [](TDsSiteObject&) { return std::string("Z"); });
        // Hands back the object itself, so a script can go on with a property of the result, as in
        // Twin(i).Text. The argument is ignored.
        RegisterMethod(TDsSiteObject::StaticClassInfo(), "Twin",
                       [](TDsSiteObject& self, std::int32_t) { return &self; });
        return true;
    }();
    (void)registered;
}

class NativeCallSitesTest : public script::testing::ScripterFixture {
protected:
    NativeCallSitesTest() : ScripterFixture("DelphiScript") {}

    // Registration comes before the base set-up, so the script language and the classes are
    // already known when the fixture prepares itself.
    void SetUp() override {
        RegisterCallSiteNativesOnce();
        ScripterFixture::SetUp();
    }

    std::string Text(const char* routine) { return platform::VarToStr(Call(routine)); }
};

TEST_F(NativeCallSitesTest, AVariableGetsWhatTheRoutineReachedNowWritesToItsVarParameter) {
    TDsSiteObject globals(nullptr);
    TDsSiteCounter counter(nullptr);
    // The last argument decides how scripts reach the object: with true its members can be called
    // by bare name, with false only through the given name or a with block.
    scripter.AddObjectToScript(&globals, "Globals", true);
    scripter.AddObjectToScript(&counter, "Counter", false);
    // Step's call of Nudge is one site: Globals' Nudge (by value) outside the with block, the
    // counter's (var) inside it.
    scripter.SetScriptText(
        "var x;\n"
        "procedure Step;\n"
        "begin\n"
        "  Nudge(x);\n"
        "end;\n"
        "function Plain: Variant;\n"
        "begin\n"
        "  x := 1; Step; Step; Result := x;\n"
        "end;\n"
        "function Within: Variant;\n"
        "begin\n"
        "  x := 1; with Counter do begin Step; Step; end; Result := x;\n"
        "end;\n"
        "function OnTheCounter: Variant;\n"
        "var i;\n"
        "begin\n"
        "  x := 1;\n"
        "  for i := 1 to 3 do Counter.Nudge(x);\n"
        "  Result := x;\n"
        "end;");
    // The order matters: Plain and Within alternate so that the shared site has to switch in both
    // directions. Within starts at 1 and is raised twice, giving 3; OnTheCounter is raised three
    // times, giving 4; Plain stays at 1.
    const struct {
        const char* routine;
        std::int32_t expected;
    } cases[] = {{"Plain", 1}, {"Within", 3}, {"Plain", 1}, {"OnTheCounter", 4}, {"Within", 3}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.routine);
        EXPECT_EQ(platform::VarToInteger(Call(c.routine)), c.expected);
    }
    // The streamed message is evaluated only when the check fails, so front() is never called on
    // an empty list.
    EXPECT_TRUE(errors.empty()) << errors.front();
}

TEST_F(NativeCallSitesTest, RepeatedCallsGiveWhatTheFirstCallGave) {
    // The first round of each loop finds the routine by name, the later rounds go to it straight:
    // results, the object chain after them and the errors must be the same either way.
    TDsSiteObject globals(nullptr);
    globals.Text = "T";
    scripter.AddObjectToScript(&globals, "Globals", true);
    scripter.SetScriptText(
        "function Values: Variant;\n"
        "var i, s;\n"
        "begin\n"
        "  s := '';\n"
        "  for i := 1 to 3 do\n"
        "    s := s + Halve(i * 2) + Tag(i) + Twin(i).Text + Spell('S', i, 0.5) +\n"
        "      Four(i > 1, i, 'x', 1.5) + Zero + ';';\n"
        "  Result := s;\n"
        "end;\n"
        "function Messages: Variant;\n"
        "var i, s, kept;\n"
        "begin\n"
        "  s := ''; kept := '7';\n"
        "  for i := 1 to 3 do\n"
        "    try kept := Halve(i * 2 + 1); except s := s + ExceptionMessage + '|'; end;\n"
        "  Result := s + kept;\n"
        "end;");
    // Each round joins six results. For i = 1: Halve(2) is 1, Tag is L1, Twin(1).Text is T, then
    // S10.5, F1x1.5 because 1 > 1 is false, and Z.
    const std::string values = "1L1TS10.5F1x1.5Z;2L2TS20.5T2x1.5Z;3L3TS30.5T3x1.5Z;";
    EXPECT_EQ(Text("Values"), values);
    // The second run starts with sites that have already been used, so even its first round must
    // match.
    EXPECT_EQ(Text("Values"), values);
    const std::string messages = Text("Messages");
    // The wording around the native text belongs to the runner, so it is taken from the first
    // message up to its bar and reused as the expected prefix for the other two.
    const std::string first = messages.substr(0, messages.find('|') + 1);
    EXPECT_NE(first.find("odd: 3"), std::string::npos) << messages;
    // The arguments are 3, 5 and 7, all odd, so every assignment is abandoned and kept still holds
    // its initial 7, which is the final character.
    EXPECT_EQ(messages, first + first.substr(0, first.find("odd: 3")) + "odd: 5|" +
                            first.substr(0, first.find("odd: 3")) + "odd: 7|" + "7");
    EXPECT_TRUE(errors.empty()) << errors.front();
}

TEST_F(NativeCallSitesTest, ARoutineRegisteredWithAVarParameterLaterWritesBack) {
    TDsSiteObject globals(nullptr);
    scripter.AddObjectToScript(&globals, "Globals", true);
    scripter.SetScriptText(
        "function Twice: Variant;\n"
        "var x;\n"
        "begin\n"
        "  x := 1; Bump(x); Bump(x); Result := x;\n"
        "end;");
    // The returned handle is needed to remove exactly this registration later. The script text is
    // set once, so both calls of Twice below run the same source.
    TMethodInfo* byValue =
        RegisterMethod(TDsSiteObject::StaticClassInfo(), "Bump", [](TDsSiteObject&, double) {});
    EXPECT_EQ(platform::VarToInteger(Call("Twice")), 1);
    // The old entry is removed before the name is registered again, leaving just the by-reference
    // routine for Bump. Two calls then turn 1 into 10 and 100.
    UnregisterMethod(&TDsSiteObject::StaticClassInfo(), "Bump", byValue);
    TMethodInfo* byReference = RegisterMethod(TDsSiteObject::StaticClassInfo(), "Bump",
                                              [](TDsSiteObject&, double& n) { n *= 10; });
    EXPECT_EQ(platform::VarToInteger(Call("Twice")), 100);
    // The class description is shared by all tests in the process, so Bump is taken off again
    // here.
    UnregisterMethod(&TDsSiteObject::StaticClassInfo(), "Bump", byReference);
    EXPECT_TRUE(errors.empty()) << errors.front();
}

TEST_F(NativeCallSitesTest, AReadFollowsTheObjectItsWrapperStandsFor) {
    TDsSiteObject first(nullptr);
    TDsSiteObject second(nullptr);
    first.Text = "first";
    second.Text = "second";
    scripter.AddObjectToScript(&first, "Item", false);
    scripter.SetScriptText(
        "function ReadText: Variant;\n"
        "begin\n"
        "  Result := Item.Text;\n"
        "end;");
    EXPECT_EQ(Text("ReadText"), "first");
    EXPECT_EQ(Text("ReadText"), "first");
    IDispatchRef item = scripter.ScriptRun()->FindItem("Item");
    ASSERT_NE(item, nullptr);
    ASSERT_NE(item->AsBridgeWrapper(), nullptr);
    // The wrapper and the script name Item stay the same while the object beneath changes. Both
    // objects have the same class, so comparing classes alone would not reveal the switch.
    item->AsBridgeWrapper()->SetWrappObject(TInstance::Of(&second));
    EXPECT_EQ(Text("ReadText"), "second");
    // Shows that the value itself is not kept between reads, only the way to it.
    second.Text = "changed";
    EXPECT_EQ(Text("ReadText"), "changed");
    EXPECT_TRUE(errors.empty()) << errors.front();
}

TEST_F(NativeCallSitesTest, AReadAfterTheObjectIsFreedReportsInsteadOfReachingIt) {
    // Held by pointer so that the object can be destroyed in the middle of the test while the
    // script still knows it as Item.
    auto doomed = std::make_unique<TDsSiteObject>(nullptr);
    doomed->Text = "alive";
    scripter.AddObjectToScript(doomed.get(), "Item", false);
    scripter.SetScriptText(
        "function ReadText: Variant;\n"
        "begin\n"
        "  Result := Item.Text;\n"
        "end;");
    EXPECT_EQ(Text("ReadText"), "alive");
    EXPECT_EQ(Text("ReadText"), "alive");
    // Confirms a clean list before the object goes, so an error found at the end can only come
    // from the read after it.
    ASSERT_TRUE(errors.empty()) << errors.front();
    doomed.reset();
    // The failed read yields an empty string through VarToStr and leaves its report in errors,
    // rather than throwing out of Call.
    EXPECT_EQ(Text("ReadText"), "");
    EXPECT_FALSE(errors.empty());
}

}  // namespace
}  // namespace koralind::script::delphi
