#include "tests/script/scripter/test_components.h"

#include "platform/class_info_builder.h"
#include "script/registry.h"
#include "script/scripter/form_reader.h"

namespace koralind::script::testing {

const platform::TClassInfo& TTestButton::StaticClassInfo() {
    using B = TTestButton;
    static const platform::TClassInfo info =
        platform::TClassInfoBuilder<B>("TTestButton", &platform::TComponent::StaticClassInfo())
            .String(
                "Caption", [](const B& b) { return b.Caption; },
                [](B& b, std::string v) { b.Caption = std::move(v); })
            .Integer(
                "Interval", [](const B& b) { return b.Interval; },
                [](B& b, std::int32_t v) { b.Interval = v; })
            .Object<platform::TComponent>(
                "Buddy", "TComponent", [](const B& b) { return b.Buddy; },
                [](B& b, platform::TComponent* c) { b.Buddy = c; })
            .Event("OnClick", "TNotifyEvent", &B::OnClick)
            .Event("OnKey", "TTestKeyEvent", &B::OnKey)
            .Build();
    return info;
}

void RegisterTestComponents() {
    RegisterEventType<TTestKeyEvent>("TTestKeyEvent");
    RegisterFormComponentClass(TTestButton::StaticClassInfo(),
                               [](platform::TComponent* owner) { return new TTestButton(owner); });
}

}  // namespace koralind::script::testing
