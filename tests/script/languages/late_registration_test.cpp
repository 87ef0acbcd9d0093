// A script that has already read a member of a native object reaches what is registered under the
// name afterwards, in every language: the member's resolution kept at the script's call site must
// not outlive a registration or an unregistration.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/class_info_builder.h"
#include "platform/component.h"
#include "platform/variant_convert.h"
#include "script/registry.h"
#include "tests/script/languages/every_language.h"
#include "tests/script/scripter/scripter_fixture.h"

namespace koralind::script {
namespace {

class TLateEdit : public platform::TComponent {
public:
    explicit TLateEdit(platform::TComponent* owner) : TComponent(owner) {}
    static const platform::TClassInfo& StaticClassInfo() {
        using B = TLateEdit;
        static const platform::TClassInfo info =
            platform::TClassInfoBuilder<B>("TLateEdit", &platform::TComponent::StaticClassInfo())
                .String(
                    "Text", [](const B& b) { return b.Text; },
                    [](B& b, std::string v) { b.Text = std::move(v); })
                .Build();
        return info;
    }
    const platform::TClassInfo& ClassInfo() const override { return StaticClassInfo(); }

    std::string Text;
};

void RegisterOnce() {
    testing::RegisterEveryLanguage();
    static const bool registered = [] {
        RegisterClassList({&TLateEdit::StaticClassInfo()});
        return true;
    }();
    (void)registered;
}

using testing::LanguageCase;

// ReadText returns edTitle.Text; ReadBare returns Text through the global-members object.
const LanguageCase kLanguages[] = {
    {"DelphiScript",
     "function ReadText: Variant;\nbegin\n  Result := edTitle.Text;\nend;\n"
     "function ReadBare: Variant;\nbegin\n  Result := Text;\nend;"},
    {"VBScript",
     "Function ReadText\n  ReadText = edTitle.Text\nEnd Function\n"
     "Function ReadBare\n  ReadBare = Text\nEnd Function"},
    // In JavaScript a method read is its function, which the script then calls.
    {"JavaScript",
     "function ReadText() {\n"
     "  return typeof edTitle.Text === 'function' ? edTitle.Text() : edTitle.Text;\n}\n"
     "function ReadBare() { return typeof Text === 'function' ? Text() : Text; }"},
};

class LateRegistrationTest : public ::testing::TestWithParam<LanguageCase> {
protected:
    void SetUp() override {
        RegisterOnce();
        edit.SetName("edTitle");
        edit.Text = "published";
        scripter.AddObjectToScript(&edit, "edTitle", true);
        scripter.SetLanguage(GetParam().language);
        scripter.SetScriptText(GetParam().script);
        testing::RecordErrors(scripter, errors);
    }

    std::string Call(const char* routine) {
        platform::Variant result;
        scripter.CallRoutine(routine, {}, result);
        return platform::VarToStr(result);
    }

    TLateEdit edit{nullptr};
    TQXScripter scripter{nullptr};
    std::vector<std::string> errors;
};

TEST_P(LateRegistrationTest, AMethodRegisteredAfterTheFirstReadIsReachedAndLeavesWhenUnregistered) {
    const char* const routines[] = {"ReadText", "ReadBare"};
    for (const char* routine : routines) {
        SCOPED_TRACE(routine);
        EXPECT_EQ(Call(routine), "published");
        // A registered method comes before the published property of its name.
        TMethodInfo* method = RegisterMethod(TLateEdit::StaticClassInfo(), "Text",
                                             [](TLateEdit&) { return std::string("method"); });
        EXPECT_EQ(Call(routine), "method");
        UnregisterMethod(&TLateEdit::StaticClassInfo(), "Text", method);
        EXPECT_EQ(Call(routine), "published");
    }
    EXPECT_TRUE(errors.empty()) << errors.front();
}

INSTANTIATE_TEST_SUITE_P(EveryLanguage, LateRegistrationTest, ::testing::ValuesIn(kLanguages),
                         testing::LanguageName);

}  // namespace
}  // namespace koralind::script
