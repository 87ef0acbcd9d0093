#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/class_info.h"
#include "platform/component.h"
#include "platform/variant.h"
#include "script/dispatch.h"
#include "script/dispatch_ref.h"

namespace koralind::script::testing {

// Small classes that scripts drive in the bridge tests: a component with published properties of
// every kind, a virtual method with an override, and a list with a default indexed property.

class TFakeItems;

class TFakeShape : public platform::TComponent {
public:
    explicit TFakeShape(platform::TComponent* owner);
    ~TFakeShape() override;

    static const platform::TClassInfo& StaticClassInfo();
    const platform::TClassInfo& ClassInfo() const override { return StaticClassInfo(); }

    virtual std::string Describe() const { return "shape"; }
    virtual std::int32_t Area() const { return 0; }

    std::string Caption() const { return caption_; }
    void SetCaption(std::string caption) { caption_ = std::move(caption); }
    bool Visible() const { return visible_; }
    void SetVisible(bool visible) { visible_ = visible; }
    std::int32_t Width() const { return width_; }
    void SetWidth(std::int32_t width) { width_ = width; }
    double Ratio() const { return ratio_; }
    platform::Variant Data() const { return data_; }
    void SetData(const platform::Variant& data) { data_ = data; }
    TFakeShape* Partner() const { return partner_; }
    void SetPartner(TFakeShape* partner) { partner_ = partner; }
    TFakeItems* Items() const { return items_; }

    platform::TNotifyEvent OnClick;

private:
    std::string caption_;
    bool visible_ = false;
    std::int32_t width_ = 0;
    double ratio_ = 1.5;
    platform::Variant data_;
    TFakeShape* partner_ = nullptr;
    TFakeItems* items_;
};

class TFakeSquare : public TFakeShape {
public:
    explicit TFakeSquare(platform::TComponent* owner) : TFakeShape(owner) {}

    static const platform::TClassInfo& StaticClassInfo();
    const platform::TClassInfo& ClassInfo() const override { return StaticClassInfo(); }

    std::string Describe() const override { return "square"; }
    std::int32_t Area() const override { return side * side; }

    std::int32_t side = 3;
};

// Not a component: its wrapper hears of its destruction through the platform's free
// notification for any object.
class TFakeItems : public platform::TPersistent {
public:
    static const platform::TClassInfo& StaticClassInfo();
    const platform::TClassInfo& ClassInfo() const override { return StaticClassInfo(); }

    std::vector<std::string> values = {"zero", "one", "two"};
};

// Registers the fake classes' members once for the whole test program: methods "Describe",
// "Area", "Grow" (var parameter), "Fail" (raises), class method "Kind", constructor "Create",
// indexed default property "Item" of TFakeItems, registered property "Items" of TFakeShape,
// constants "FakeAnswer" and variable "FakeCounter".
void RegisterFakeBindings();

// Invoke helpers: the member of a dispatch by name.
HRESULT Call(const IDispatchRef& target, const std::string& name,
             std::vector<platform::Variant> argsFirstToLast, platform::Variant& result,
             std::uint16_t flags = DISPATCH_METHOD | DISPATCH_PROPERTYGET,
             ExcepInfo* excepInfo = nullptr);
HRESULT Put(const IDispatchRef& target, const std::string& name, platform::Variant value,
            std::uint16_t flags = DISPATCH_PROPERTYPUT);
DispId IdOf(const IDispatchRef& target, const std::string& name);

}  // namespace koralind::script::testing
