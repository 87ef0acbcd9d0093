#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "platform/component.h"

namespace koralind::script::testing {

// A control with a plain event and an event with a var parameter (a key code).
using TTestKeyEvent = std::function<void(platform::TObject* sender, std::int32_t& key)>;

class TTestButton : public platform::TComponent {
public:
    explicit TTestButton(platform::TComponent* owner) : TComponent(owner) {}
    static const platform::TClassInfo& StaticClassInfo();
    const platform::TClassInfo& ClassInfo() const override { return StaticClassInfo(); }

    void Click() {
        if (OnClick) OnClick(this);
    }
    std::int32_t PressKey(std::int32_t key) {
        if (OnKey) OnKey(this, key);
        return key;
    }

    std::string Caption;
    std::int32_t Interval = 0;
    platform::TComponent* Buddy = nullptr;
    platform::TNotifyEvent OnClick;
    TTestKeyEvent OnKey;
};

// Registers the class for form files and its event type.
void RegisterTestComponents();

}  // namespace koralind::script::testing
