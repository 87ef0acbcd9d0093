// Objects of the object bridge in JavaScript: plain objects whose members are reached through
// accessors of one shared prototype, which must still follow the object's members as they change
// and answer exactly as the object does.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "js_engine_fixture.h"
#include "platform/class_info_builder.h"
#include "platform/component.h"
#include "script/object_bridge.h"
#include "script/registry.h"

namespace koralind::script::javascript::testing {
namespace {

using platform::Variant;

// An edit box: Text to read and write, Length only to read, SelectAll a registered method.
class TJsEdit : public platform::TComponent {
public:
    explicit TJsEdit(platform::TComponent* owner) : TComponent(owner) {}
    static const platform::TClassInfo& StaticClassInfo() {
        using E = TJsEdit;
        static const platform::TClassInfo info =
            platform::TClassInfoBuilder<E>("TJsEdit", &platform::TComponent::StaticClassInfo())
                .String(
                    "Text", [](const E& e) { return e.text; },
                    [](E& e, std::string v) { e.text = std::move(v); })
                .Integer("Length",
                         [](const E& e) { return static_cast<std::int32_t>(e.text.size()); })
                .Build();
        return info;
    }
    const platform::TClassInfo& ClassInfo() const override { return StaticClassInfo(); }

    std::string text = "stamps";
    int selects = 0;
};

void RegisterOnce() {
    static const bool registered = [] {
        RegisterClassList({&TJsEdit::StaticClassInfo()});
        RegisterMethod(TJsEdit::StaticClassInfo(), "SelectAll",
                       [](TJsEdit& self) { ++self.selects; });
        return true;
    }();
    (void)registered;
}

class BridgeMembersTest : public JsEngineTest {
protected:
    void SetUp() override {
        RegisterOnce();
        JsEngineTest::SetUp();
        edit = std::make_unique<TJsEdit>(nullptr);
        AddItem("Edit1", GetObjectDispatch(edit.get()));
    }
    void TearDown() override {
        JsEngineTest::TearDown();
        edit.reset();
    }

    std::string Run(const std::string& script) {
        site.errors.clear();
        EXPECT_EQ(Load("function run() {\n" + script + "\n}"), S_OK);
        return platform::VarToStr(Call("run"));
    }
    std::string FirstError() const {
        return site.errors.empty() ? std::string() : site.errors[0].Info.bstrDescription;
    }

    std::unique_ptr<TJsEdit> edit;
};

TEST_F(BridgeMembersTest, MembersReadWriteAndCallAsTheObjectAnswers) {
    struct Case {
        const char* script;
        const char* expected;
    };
    const Case cases[] = {
        {"return Edit1.Text + ' ' + Edit1.Length;", "stamps 6"},
        // Names are the object's, whatever their case.
        {"return Edit1.text + ' ' + Edit1.LENGTH;", "stamps 6"},
        // Length is the native text's: the write reached the object.
        {"Edit1.Text = 'coins'; return Edit1.Text + ' ' + Edit1.Length;", "coins 5"},
        {"var m = Edit1.SelectAll; m(); Edit1.SelectAll();\n"
         "return typeof m + ' ' + (m === Edit1.SelectAll);",
         "function true"},
        // The default member of a component is the component itself.
        {"return (Edit1() === Edit1) + ' ' + typeof Edit1;", "true function"},
        {"return String(Edit1) + ' ' + (Edit1 == Edit1.valueOf());", "[object Object] true"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.script);
        edit->text = "stamps";
        EXPECT_EQ(Run(c.script), c.expected);
        EXPECT_EQ(FirstError(), "");
    }
    EXPECT_EQ(edit->selects, 2);
}

// Reads of one name on objects of one class, in turn: each reaches its own object.
TEST_F(BridgeMembersTest, ObjectsOfOneClassReadInTurnEachAnswerForItself) {
    TJsEdit second(nullptr);
    second.text = "coins";
    AddItem("Edit2", GetObjectDispatch(&second));
    EXPECT_EQ(Run("var s = '';\n"
                  "for (var i = 0; i < 3; i++) s += Edit1.Text + Edit2.Text + Edit2.Length + ',';\n"
                  "return s;"),
              "stampscoins5,stampscoins5,stampscoins5,");
    EXPECT_EQ(FirstError(), "");
}

TEST_F(BridgeMembersTest, UnknownMembersReadUndefinedAndRaiseWhenWritten) {
    struct Case {
        const char* script;
        const char* expected;
        const char* error;
    };
    const Case cases[] = {
        {"return typeof Edit1.Nope;", "undefined", ""},
        {"Edit1.Nope = 1; return 'after';", "", "Object doesn't support this property or method"},
        {"Edit1.Length = 1; return 'after';", "", "Object doesn't support this property or method"},
        // A name that appears in no text is no member: the object takes no property of its own.
        {"var k = 'No' + 'where'; Edit1[k] = 1; return typeof Edit1[k];", "undefined", ""},
        // The accessors on anything else than the object itself: no member, no crash.
        {"var o = Object.create(Edit1); o.Text = 'x'; return typeof o.Text + ' ' + Edit1.Text;",
         "undefined stamps", ""},
        {"var p = Object.getPrototypeOf(Edit1); p.Text = 'x'; return typeof p.Text;", "undefined",
         ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.script);
        EXPECT_EQ(Run(c.script), c.expected);
        EXPECT_EQ(FirstError(), c.error);
    }
    EXPECT_EQ(edit->text, "stamps");
}

// The members an object has change while scripts hold it: a component added, renamed or freed,
// a name that only a later text uses, the object itself freed.
TEST_F(BridgeMembersTest, MembersFollowTheObjectAsItChanges) {
    ASSERT_EQ(
        Load("function child() { return Edit1.Inner === undefined ? 'none' : Edit1.Inner.Text; }"),
        S_OK);
    EXPECT_EQ(Call("child"), Text("none"));
    auto* inner = new TJsEdit(edit.get());
    inner->SetName("Inner");
    inner->text = "inner";
    EXPECT_EQ(Call("child"), Text("inner"));
    inner->SetName("Other");
    EXPECT_EQ(Call("child"), Text("none"));
    // A name first used by a later text reaches a member of an object the script got before.
    ASSERT_EQ(Load("function other() { return Edit1.Other.Text; }"), S_OK);
    EXPECT_EQ(Call("other"), Text("inner"));
    delete inner;
    EXPECT_EQ(Call("child"), Text("none"));

    ASSERT_EQ(Load("function text() { return typeof Edit1.Text; }"), S_OK);
    EXPECT_EQ(Call("text"), Text("string"));
    edit.reset();
    EXPECT_EQ(Call("text"), Text("undefined"));
    EXPECT_TRUE(site.errors.empty());
}

TEST_F(BridgeMembersTest, TheObjectPassesToTheHostAsItself) {
    ASSERT_EQ(Load("function same(sender) { return sender === Edit1; }\n"
                   "function back() { return Edit1; }"),
              S_OK);
    EXPECT_EQ(Call("same", {Variant::FromDispatch(GetObjectDispatch(edit.get()))}), Variant(true));
    Variant back = Call("back");
    ASSERT_EQ(back.VarType(), platform::varDispatch);
    EXPECT_EQ(VarToObject(back), edit.get());
}

}  // namespace
}  // namespace koralind::script::javascript::testing
