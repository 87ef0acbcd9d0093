// The members of items with global members as unqualified names, against the script's own
// globals: who wins a name, and what happens when the names change under a running script.
#include <gtest/gtest.h>

#include "js_engine_fixture.h"

namespace koralind::script::javascript::testing {
namespace {

using platform::Variant;

// A form whose Caption the scripts read and write as a bare name.
class GlobalScopeTest : public JsEngineTest {
protected:
    void SetUp() override {
        JsEngineTest::SetUp();
        form = std::make_shared<FakeObject>();
        // Both members hold strings that differ from those the scripts assign, so a result tells
        // whose value was read: "item" and "member" come from the form.
        form->Value("Caption", Variant("item")).Value("Data", Variant("member"));
        // The third argument makes the form's members reachable as bare names. Without it the
        // scripts would have to write Form1.Caption.
        AddItem("Form1", form, true);
    }

    std::shared_ptr<FakeObject> form;
};

TEST_F(GlobalScopeTest, AScriptsOwnDeclarationsShadowAHostName) {
    struct Case {
        const char* declaration;
        const char* expected;
    };
    const Case cases[] = {
        {"var Caption = 'script';", "string script"},
        {"var Caption;", "undefined undefined"},
        {"function Caption() { return 1; }", "function 1"},
        {"if (true) { for (var Caption = 'loop'; false;) {} }", "string loop"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.declaration);
        // A script's global stays in the engine once declared, so without a fresh engine the
        // second case would already find Caption shadowed at its first read, and the form's value
        // would carry over too.
        TearDown();
        SetUp();
        // The first text reads the host's Caption before the second declares its own.
        ASSERT_EQ(Load("function read() { var v = typeof Caption === 'function' ? Caption() : "
                       "Caption; return typeof Caption + ' ' + v; }"),
                  S_OK);
        // This read has to come before the declaration: it makes the engine resolve Caption to the
        // form first, so the case also covers a name that changes its meaning after use.
        EXPECT_EQ(Call("read"), Text("string item"));
        ASSERT_EQ(Load(c.declaration), S_OK);
        EXPECT_EQ(Call("read"), Text(c.expected));
        // By now the name belongs to the script, so a plain assignment must change the script's
        // global and leave the form at "item". This holds for "var Caption;" as well, which
        // declares the name without giving it a value.
        ASSERT_EQ(Load("Caption = 'changed';"), S_OK);
        EXPECT_EQ(form->Get("Caption"), Variant("item"));
        EXPECT_TRUE(site.errors.empty());
    }
}

TEST_F(GlobalScopeTest, DeclarationsInsideFunctionsLeaveTheHostNameAlone) {
    ASSERT_EQ(Load("function local() { var Caption = 'local'; function Data() {} return Caption; }\n"
                   "function read() { return Caption + ' ' + Data; }"),
              S_OK);
    // The local variable wins inside its own function, while read still gets both host members. If
    // the inner var or function were taken for globals, read would no longer answer "item member".
    EXPECT_EQ(Call("local"), Text("local"));
    EXPECT_EQ(Call("read"), Text("item member"));
}

TEST_F(GlobalScopeTest, AssigningTheBareNameWritesTheHostsMemberAndMakesNoVariable) {
    ASSERT_EQ(Load("function rename() { Caption = 'renamed'; data = 'lower case'; }"), S_OK);
    Call("rename");
    EXPECT_EQ(form->Get("Caption"), Text("renamed"));
    // The script wrote data in lower case and the member is Data, so a host name is found whatever
    // its case, unlike a variable of the script.
    EXPECT_EQ(form->Get("Data"), Text("lower case"));
    std::vector<std::string> names;
    engine->GetScriptVariables(names);
    EXPECT_TRUE(names.empty());
    // The form's members are also not offered to callers from outside: asking the script for
    // Caption gives an unknown name although its own code can write it.
    HRESULT answer = S_OK;
    Call("Caption", {}, &answer);
    EXPECT_EQ(answer, DISP_E_UNKNOWNNAME);
}

TEST_F(GlobalScopeTest, UnknownNamesStayUnknown) {
    // Words of comments and strings are looked up too; those the host lacks stay unknown.
    ASSERT_EQ(Load("// Nowhere\n"
                   "function read() { try { return Nowhere; } catch (e) { return e.name; } }\n"
                   "function kind() { return typeof Nowhere + ' ' + typeof caption; }\n"
                   "function make() { Nowhere = 'made'; return Nowhere; }"),
              S_OK);
    EXPECT_EQ(Call("read"), Text("ReferenceError"));
    // Nowhere is undefined, while caption in lower case finds the form's Caption, which holds a
    // string.
    EXPECT_EQ(Call("kind"), Text("undefined string"));
    // Assigning an unknown name creates a global of the script. This call has to come last, since
    // afterwards read and kind would find Nowhere.
    EXPECT_EQ(Call("make"), Text("made"));
    EXPECT_TRUE(site.errors.empty());
}

TEST_F(GlobalScopeTest, AnItemAddedLaterIsSeenByCodeParsedBefore) {
    ASSERT_EQ(Load("function read() { return typeof Total === 'undefined' ? 'none' : Total; }\n"
                   "function viaEval() { return eval('Tot' + 'al') + eval('Total'); }"),
              S_OK);
    // Reading the name while no item has it matters here: the failed lookup must not be remembered
    // once Totals is added.
    EXPECT_EQ(Call("read"), Text("none"));
    auto totals = std::make_shared<FakeObject>();
    totals->Value("Total", Variant(21)).Value("Caption", Variant("later"));
    AddItem("Totals", totals, true);
    EXPECT_EQ(Call("read"), Variant(21));
    // Two evaluated reads of 21 give 42. The first name is put together at run time, so it does
    // not stand whole in that eval's source text.
    EXPECT_EQ(Call("viaEval"), Variant(42));
    // The item added last wins a name both have.
    ASSERT_EQ(Load("function caption() { return Caption; }"), S_OK);
    EXPECT_EQ(Call("caption"), Text("later"));
}

TEST_F(GlobalScopeTest, AnItemVisibleByNameWinsOverAMemberOfThatName) {
    auto data = std::make_shared<FakeObject>();
    data->Value("Rows", Variant(3));
    ASSERT_EQ(Load("function rows() { return Data.Rows; }"), S_OK);
    // No global members this time: the item adds just its own name, which the form already has as
    // a member. That member is the string "member", whose Rows would be undefined, so 3 can only
    // come from the item.
    AddItem("Data", data);
    EXPECT_EQ(Call("rows"), Variant(3));
}

// An object whose one member comes and goes, as a component of a form does when it is freed.
class Vanishing : public IDispatch {
public:
    HRESULT GetIDsOfNames(std::span<const std::string> names, std::span<DispId> ids) override {
        // Every id is set to unknown first, so a failed lookup leaves no stale id behind. Only the
        // first name is ever looked up.
        for (DispId& id : ids) id = DISPID_UNKNOWN;
        if (!present || names[0] != "Button") return DISP_E_UNKNOWNNAME;
        ids[0] = 7;
        return S_OK;
    }
    HRESULT Invoke(DispId id, std::uint16_t flags, std::span<Variant>, Variant* result,
                   ExcepInfo*) override {
        // The flag is checked here as well as in the lookup, so an id obtained while the member
        // was there fails once it is gone.
        if (!present || id != 7) return DISP_E_MEMBERNOTFOUND;
        if ((flags & DISPATCH_PROPERTYGET) && result != nullptr) *result = Variant("button");
        return S_OK;
    }
    bool present = true;
};

TEST_F(GlobalScopeTest, AMemberThatGoesAwayBecomesUnknown) {
    auto owner = std::make_shared<Vanishing>();
    AddItem("Owner", owner, true);
    ASSERT_EQ(Load("function read() { try { return Button; } catch (e) { return e.name; } }\n"
                   "function take() { Button = 'mine'; return Button; }"),
              S_OK);
    EXPECT_EQ(Call("read"), Text("button"));
    // The engine is told nothing of this change. It can notice only by asking the object again or
    // by a call that fails.
    owner->present = false;
    EXPECT_EQ(Call("read"), Text("ReferenceError"));
    // With the member gone, the assignment creates a global of the script. That global then keeps
    // the name, so the last read still gives "mine" after the member has come back.
    EXPECT_EQ(Call("take"), Text("mine"));
    owner->present = true;
    EXPECT_EQ(Call("read"), Text("mine"));
}

}  // namespace
}  // namespace koralind::script::javascript::testing
