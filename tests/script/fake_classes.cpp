/*
 * Supplies a small class family for the script tests and makes it reachable by name from scripts.
 * Members come from two sources: the published properties in each class's static class info, and
 * the methods, properties, constant and variable entered in the registry by a one-time
 * registration. Tests run that registration first and then use the helpers at the end, which
 * resolve a name to an id and invoke through that id, as a script call would. The class info
 * objects and the script variable are static, so all tests in the process share them.
 */
#include "fake_classes.h"

#include <stdexcept>

#include "platform/class_info_builder.h"
#include "platform/variant_convert.h"
#include "script/object_bridge.h"
#include "script/registry.h"

namespace koralind::script::testing {

using platform::Variant;

TFakeShape::TFakeShape(platform::TComponent* owner) : TComponent(owner), items_(new TFakeItems) {}

// The item list belongs to the shape, so a reference to it obtained from a script must not be used
// after the shape is gone.
TFakeShape::~TFakeShape() {
    delete items_;
}

// Built on the first call and kept for the whole process; registration and class comparisons rely
// on its address staying the same. Ratio, ItemList and OnClick are given a getter only.
const platform::TClassInfo& TFakeShape::StaticClassInfo() {
    static const platform::TClassInfo info =
        platform::TClassInfoBuilder<TFakeShape>("TFakeShape",
                                                &platform::TComponent::StaticClassInfo())
            .String("Caption", &TFakeShape::Caption, &TFakeShape::SetCaption)
            .Boolean("Visible", &TFakeShape::Visible, &TFakeShape::SetVisible)
            .Integer("Width", &TFakeShape::Width, &TFakeShape::SetWidth)
            .Float("Ratio", &TFakeShape::Ratio)
            .VariantValue("Data", &TFakeShape::Data, &TFakeShape::SetData)
            .Object<TFakeShape>("Partner", "TFakeShape", &TFakeShape::Partner,
                                &TFakeShape::SetPartner)
            .Object<TFakeItems>("ItemList", "TFakeItems", &TFakeShape::Items)
            .Event("OnClick", "TNotifyEvent", &TFakeShape::OnClick)
            .Build();
    return info;
}

// Adds no properties of its own; the parent link is what leads a lookup on a square to the members
// of TFakeShape.
const platform::TClassInfo& TFakeSquare::StaticClassInfo() {
    static const platform::TClassInfo info("TFakeSquare", &TFakeShape::StaticClassInfo(), {});
    return info;
}

const platform::TClassInfo& TFakeItems::StaticClassInfo() {
    static const platform::TClassInfo info("TFakeItems", &platform::TPersistent::StaticClassInfo(),
                                           {});
    return info;
}

namespace {

void RegisterOnce() {
    const platform::TClassInfo& shape = TFakeShape::StaticClassInfo();
    const platform::TClassInfo& items = TFakeItems::StaticClassInfo();
    RegisterClassList({&shape, &TFakeSquare::StaticClassInfo(), &items});

    RegisterMethod(shape, "Describe", &TFakeShape::Describe);
    RegisterMethod(shape, "Area", &TFakeShape::Area);
    // by is both input and output: with Width 7 and by 3, both end as 10, which lets a test check
    // that a var parameter is written back.
    RegisterMethod(shape, "Grow", [](TFakeShape& self, std::int32_t& by) {
        self.SetWidth(self.Width() + by);
        by = self.Width();
    });
    // The caption changes before the throw, so a test can tell that the body was entered. The
    // return type is spelled out because the body has no return to deduce it from.
    RegisterMethod(shape, "Fail", [](TFakeShape& self, std::string message) -> std::int32_t {
        self.SetCaption("partly done");
        throw std::invalid_argument(message);
    });
    RegisterProc(&shape, "Kind", TMethodKind::mtClassMethod,
                 [](const platform::TClassInfo& cls) { return cls.Name(); });
    // Classes are compared by the address of their info, so only TFakeSquare itself yields a
    // square; any other class passed in yields a plain shape.
    RegisterProc(&shape, "Create", TMethodKind::mtConstructor,
                 [](const platform::TClassInfo& cls, TFakeShape* owner) -> TFakeShape* {
                     if (&cls == &TFakeSquare::StaticClassInfo()) return new TFakeSquare(owner);
                     return new TFakeShape(owner);
                 });

    // The getter finds the index in params[0], but the setter finds the new value there and the
    // index in params[1], since arguments arrive last to first. An index outside the list makes
    // at() throw.
    RegisterIndexedProperty(
        &items, "Item", 1, true,
        [](const TInstance& self, TArgs params, Variant& result) {
            auto& list = dynamic_cast<TFakeItems&>(*self.Object);
            result = Variant(list.values.at(platform::VarToInteger(params[0])));
        },
        [](const TInstance& self, TArgs params) {
            auto& list = dynamic_cast<TFakeItems&>(*self.Object);
            list.values.at(platform::VarToInteger(params[1])) = platform::VarToStr(params[0]);
        });
    // Gives out the same list as the published ItemList; the null setter leaves it without a way
    // to assign.
    RegisterProperty(
        &shape, "Items",
        [](const TInstance& self, TArgs, Variant& result) {
            result = VarFromObject(dynamic_cast<TFakeShape&>(*self.Object).Items());
        },
        nullptr);

    RegisterConst("FakeAnswer", Variant(std::int32_t{42}));
    // Static because both lambdas use it without a capture and outlive this function. A value
    // written by one test is still there for the next.
    static Variant counter(std::int32_t{0});
    RegisterVar(
        "FakeCounter", [](const TInstance&, TArgs, Variant& result) { result = counter; },
        [](const TInstance&, TArgs params) { counter = params[0]; });
}

}  // namespace

void RegisterFakeBindings() {
    // The initialiser of a local static runs once, even with several threads calling, so repeated
    // calls from test set-up do not register anything twice.
    static bool registered = (RegisterOnce(), true);
    (void)registered;
}

DispId IdOf(const IDispatchRef& target, const std::string& name) {
    std::string names[] = {name};
    DispId ids[] = {DISPID_UNKNOWN};
    // The status is dropped on purpose: the id starts as DISPID_UNKNOWN, which is what the caller
    // gets if the lookup leaves it untouched.
    target->GetIDsOfNames(names, ids);
    return ids[0];
}

HRESULT Call(const IDispatchRef& target, const std::string& name,
             std::vector<Variant> argsFirstToLast, Variant& result, std::uint16_t flags,
             ExcepInfo* excepInfo) {
    std::string names[] = {name};
    DispId ids[] = {DISPID_UNKNOWN};
    HRESULT resolved = target->GetIDsOfNames(names, ids);
    if (Failed(resolved)) return resolved;
    // Callers list arguments in reading order, while Invoke takes them last to first: {1, 2, 3} is
    // passed as {3, 2, 1}.
    std::vector<Variant> args(argsFirstToLast.rbegin(), argsFirstToLast.rend());
    return target->Invoke(ids[0], flags, args, &result, excepInfo);
}

// Passes the new value as the sole argument, so it suits plain properties but not indexed ones,
// which also need their index.
HRESULT Put(const IDispatchRef& target, const std::string& name, Variant value,
            std::uint16_t flags) {
    std::string names[] = {name};
    DispId ids[] = {DISPID_UNKNOWN};
    HRESULT resolved = target->GetIDsOfNames(names, ids);
    if (Failed(resolved)) return resolved;
    Variant args[] = {std::move(value)};
    return target->Invoke(ids[0], flags, args, nullptr, nullptr);
}

}  // namespace koralind::script::testing
