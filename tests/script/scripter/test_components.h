#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "platform/component.h"
#include "platform/item_collection.h"
#include "script/bindings/string_list.h"
#include "script/scripter/form_font.h"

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

// A picture whose bytes form files keep as the binary value Data = {…}.
class TTestPicture : public platform::TPersistent {
public:
    static const platform::TClassInfo& StaticClassInfo();
    const platform::TClassInfo& ClassInfo() const override { return StaticClassInfo(); }
    std::string Bytes;
};

class TTestColumn : public platform::TCollectionItem {
public:
    static const platform::TClassInfo& StaticClassInfo();
    const platform::TClassInfo& ClassInfo() const override { return StaticClassInfo(); }
    std::string Caption;
    std::int32_t Width = 50;
};

// A control with a value of every kind a form file holds: a font with styles, a string list,
// a collection of columns and a picture.
class TTestGrid : public platform::TComponent {
public:
    explicit TTestGrid(platform::TComponent* owner) : TComponent(owner) {}
    static const platform::TClassInfo& StaticClassInfo();
    const platform::TClassInfo& ClassInfo() const override { return StaticClassInfo(); }

    TFont Font;
    TStringList Lines;
    platform::TCollection Columns{[] { return std::make_unique<TTestColumn>(); }};
    TTestPicture Picture;
    std::int32_t Color = 0;
};

// Registers the classes for form files, their event type and the string list's and picture's
// form values.
void RegisterTestComponents();

}  // namespace koralind::script::testing
