// VBScript through the scripter, as collection templates use it: controls added as named
// objects with global members, a control's event bound to a script routine, errors through
// OnError with 1-based positions.

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "platform/class_info_builder.h"
#include "platform/component.h"
#include "platform/variant_convert.h"
#include "script/host/ax_script_runner.h"
#include "script/registry.h"
#include "script/scripter/script_running.h"
#include "script/scripter/scripter.h"
#include "script/vbscript/vbs_active_script.h"
#include "tests/script/scripter/scripter_fixture.h"

namespace koralind::script::vbscript {
namespace {

using platform::Variant;

using TVbsKeyEvent = std::function<void(platform::TObject* sender, std::int32_t& key)>;

// A field control of an edit page, reduced to what its scripts touch.
class TVbsTestEdit : public platform::TComponent {
public:
    explicit TVbsTestEdit(platform::TComponent* owner) : TComponent(owner) {}
    // The table is built on the first call and reused afterwards. The names given here are the
    // ones scripts use (edTitle.Text, edTitle.Color) and the one SetEvent takes ("OnKey"), so
    // renaming an entry breaks the script text and the bindings below.
    static const platform::TClassInfo& StaticClassInfo() {
        using B = TVbsTestEdit;
        static const platform::TClassInfo info =
            platform::TClassInfoBuilder<B>("TVbsTestEdit", &platform::TComponent::StaticClassInfo())
                .String(
                    "Text", [](const B& b) { return b.Text; },
                    [](B& b, std::string v) { b.Text = std::move(v); })
                .Integer(
                    "Color", [](const B& b) { return b.Color; },
                    [](B& b, std::int32_t v) { b.Color = v; })
                .Event("OnKey", "TVbsKeyEvent", &B::OnKey)
                .Build();
        return info;
    }
    const platform::TClassInfo& ClassInfo() const override { return StaticClassInfo(); }

    // The handler receives the local copy of key by reference, so whatever it assigns comes back
    // as the return value. With no handler bound, the key is returned unchanged.
    std::int32_t PressKey(std::int32_t key) {
        if (OnKey) OnKey(this, key);
        return key;
    }

    std::string Text;
    std::int32_t Color = 0;
    TVbsKeyEvent OnKey;
};

class ScripterTest : public script::testing::ScripterFixture {
protected:
    ScripterTest() : ScripterFixture("VBScript") {}

    // The runners, the engine and the event type are registered before the base SetUp runs, so
    // they are already in place for whatever it prepares.
    void SetUp() override {
        RegisterAxScriptRunners();
        RegisterVbScriptEngine();
        // The string has to equal the type name in the "OnKey" entry of TVbsTestEdit, since that
        // text is what ties the property to this handler type.
        RegisterEventType<TVbsKeyEvent>("TVbsKeyEvent");
        ScripterFixture::SetUp();
    }
};

TEST_F(ScripterTest, ExecScriptCallsARoutine) {
    Variant args[2] = {Variant(3), Variant(2)};
    const Variant result = ExecScript(
        "VBScript", {"Function Add(a, b)", "  Add = a + b", "End Function"}, nullptr, "Add", args);
    EXPECT_EQ(platform::VarToInteger(result), 5);
}

TEST_F(ScripterTest, BoundEventChangesTheKeyAndReadsAndSetsControlProperties) {
    TVbsTestEdit edit(nullptr);
    edit.SetName("edTitle");
    edit.Text = "draft";
    TVbsTestEdit other(nullptr);
    other.SetName("edNote");
    scripter.AddObjectToScript(&edit, "edTitle", true);
    scripter.AddObjectToScript(&other, "edNote", true);
    scripter.SetScriptText(
        "Sub edTitle_Key(Sender, Key)\n"
        "  If Key = 13 Then\n"
        "    Key = 0\n"
        "    edNote.Text = UCase(edTitle.Text)\n"
        "    edTitle.Color = &HFF\n"
        "  End If\n"
        "End Sub");
    // The binding joins three parts by component and name: the control, its event property and the
    // script routine. The routine's two parameters match the sender and key of TVbsKeyEvent.
    TEventItem& binding = scripter.Events().Add();
    binding.SetComponent(&edit);
    binding.SetEvent("OnKey");
    binding.SetScriptMethod("edTitle_Key");

    // Key 65 skips the If block and comes back as it was. Key 13 enters it: the key becomes 0,
    // "draft" is written to the other control as "DRAFT", and &HFF sets the colour to 255.
    EXPECT_EQ(edit.PressKey(65), 65);
    EXPECT_EQ(edit.PressKey(13), 0);
    EXPECT_EQ(other.Text, "DRAFT");
    EXPECT_EQ(edit.Color, 0xFF);
    EXPECT_TRUE(errors.empty());
}

TEST_F(ScripterTest, RunTimeErrorReachesOnErrorWithOneBasedPosition) {
    // The failing statement is on the third line of the text and starts after two spaces, at
    // column 3, hence "3:3" below. Changing the indentation or the line breaks changes the
    // expected message.
    scripter.SetScriptText("Sub Fail()\n  x = 1\n  y = x / 0\nEnd Sub");
    Variant result;
    scripter.CallNoParamsMethod("Fail", result);
    // This has to be an ASSERT, because the next line indexes errors[0] and must not run on an
    // empty list.
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_EQ(errors[0], "Division by zero 3:3");
    EXPECT_TRUE(scripter.RunFailed());
}

TEST_F(ScripterTest, EvaluateUsesTheCalculateTemplate) {
    EXPECT_EQ(platform::VarToInteger(scripter.Evaluate("1+2")), 3);
}

}  // namespace
}  // namespace koralind::script::vbscript
