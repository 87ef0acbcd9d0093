/*
 * Checks the run-time class descriptions that TClassInfoBuilder produces, using two sample
 * classes. TWidget publishes properties of several kinds, and TButton derives from it, adds one
 * and publishes an inherited one again. The tests find properties by name in a class description
 * and then read or write them on a live object, as variants, object pointers or event handlers.
 * The expected texts and numbers depend on the order of the builder calls and of the enum values.
 */
#include "platform/class_info.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "platform/class_info_builder.h"
#include "platform/component.h"
#include "platform/enum_set.h"
#include "platform/variant_convert.h"

namespace koralind::platform {
namespace {

// The tests pass these values as numbers (clRed 0, clGreen 1, clBlue 2), so reordering them
// changes what 2 and 5 mean below.
enum class TColour { clRed, clGreen, clBlue };
using TColours = EnumSet<TColour>;
using TNotifyEvent = std::function<void(TObject*)>;

class TWidget : public TComponent {
public:
    using TComponent::TComponent;
    static const TClassInfo& StaticClassInfo();
    // Overridden in each class, so that an object reached through a base reference still reports
    // its own class.
    const TClassInfo& ClassInfo() const override { return StaticClassInfo(); }

    bool Visible() const { return visible_; }
    void SetVisible(bool v) { visible_ = v; }
    // Has no setter and is registered with a getter alone, which makes it the read-only case.
    double Ratio() const { return 1.5; }
    TColour Colour() const { return colour_; }
    void SetColour(TColour c) { colour_ = c; }
    TColours Colours() const { return colours_; }
    void SetColours(TColours c) { colours_ = c; }
    TComponent* Partner() const { return partner_; }
    void SetPartner(TComponent* p) { partner_ = p; }

    // A public field, registered by its member pointer instead of a getter and setter pair.
    TNotifyEvent OnClick;

private:
    bool visible_ = true;
    TColour colour_ = TColour::clRed;
    TColours colours_;
    TComponent* partner_ = nullptr;
};

class TButton : public TWidget {
public:
    using TWidget::TWidget;
    static const TClassInfo& StaticClassInfo();
    const TClassInfo& ClassInfo() const override { return StaticClassInfo(); }
    int Tag2() const { return 7; }
};

const TClassInfo& TWidget::StaticClassInfo() {
    // Built on the first call and kept for the program's life, so pointers to its properties stay
    // valid. Asking for the parent's description here makes sure that the parent is built first.
    static const TClassInfo info =
        TClassInfoBuilder<TWidget>("TWidget", &TComponent::StaticClassInfo())
            .Boolean("Visible", &TWidget::Visible, &TWidget::SetVisible)
            .Float("Ratio", &TWidget::Ratio)
            .Enum<TColour>("Colour", "TColour", &TWidget::Colour, &TWidget::SetColour)
            .Set<TColours>("Colours", "TColours", &TWidget::Colours, &TWidget::SetColours)
            .Object<TComponent>("Partner", "TComponent", &TWidget::Partner, &TWidget::SetPartner)
            .Event("OnClick", "TNotifyEvent", &TWidget::OnClick)
            .Build();
    return info;
}

// Visible is published a second time on purpose, to show that a repeated property replaces the
// inherited entry without being listed twice.
const TClassInfo& TButton::StaticClassInfo() {
    static const TClassInfo info =
        TClassInfoBuilder<TButton>("TButton", &TWidget::StaticClassInfo())
            .Integer("Tag2", &TButton::Tag2)
            .Boolean("Visible", &TButton::Visible, &TButton::SetVisible)
            .Build();
    return info;
}

TEST(ClassInfo, ClassNamesAndAncestry) {
    TButton button(nullptr);
    EXPECT_EQ(button.ClassName(), "TButton");
    EXPECT_TRUE(button.InheritsFrom(TComponent::StaticClassInfo()));
    EXPECT_TRUE(button.InheritsFrom(TObject::StaticClassInfo()));
    // Ancestry runs one way: the base class does not inherit from its descendant.
    EXPECT_FALSE(TWidget::StaticClassInfo().InheritsFrom(TButton::StaticClassInfo()));
}

TEST(ClassInfo, PropertiesListAncestorsFirstAndRepublishedOnesOnce) {
    std::string names;
    for (const TPropInfo* p : TButton::StaticClassInfo().Properties()) names += p->Name + " ";
    // Name and Tag come from TComponent. Visible keeps the place TWidget gave it, while Tag2, new
    // in TButton, goes last.
    EXPECT_EQ(names, "Name Tag Visible Ratio Colour Colours Partner OnClick Tag2 ");
    // The lookup ignores case and gives TButton's own entry, at index 1 after Tag2, not the one
    // from TWidget.
    EXPECT_EQ(TButton::StaticClassInfo().FindProperty("visible"),
              &TButton::StaticClassInfo().OwnProperties()[1]);
    EXPECT_EQ(TButton::StaticClassInfo().FindProperty("Missing"), nullptr);
}

TEST(ClassInfo, ValuesTravelAsVariants) {
    TButton button(nullptr);
    const TClassInfo& info = button.ClassInfo();
    info.FindProperty("Name")->SetValue(button, Variant("OkButton"));
    EXPECT_EQ(button.Name(), "OkButton");
    EXPECT_EQ(info.FindProperty("Visible")->GetValue(button).VarType(), varBoolean);
    // A true Boolean converts to the integer -1, not 1.
    EXPECT_EQ(VarToInteger(info.FindProperty("Visible")->GetValue(button)), -1);
    // An integer is accepted for a Boolean property, with 0 as false.
    info.FindProperty("Visible")->SetValue(button, Variant(0));
    EXPECT_FALSE(button.Visible());
    info.FindProperty("Colour")->SetValue(button, Variant(2));
    EXPECT_EQ(button.Colour(), TColour::clBlue);
    // A set travels as a bit mask by enum position: 5 is 1 + 4, bits 0 and 2, so clRed and clBlue.
    info.FindProperty("Colours")->SetValue(button, Variant(5));
    EXPECT_EQ(button.Colours(), (TColours{TColour::clRed, TColour::clBlue}));
    EXPECT_EQ(VarToInteger(info.FindProperty("Colours")->GetValue(button)), 5);
    EXPECT_EQ(VarToDouble(info.FindProperty("Ratio")->GetValue(button)), 1.5);
    EXPECT_FALSE(info.FindProperty("Ratio")->IsWritable());
    EXPECT_EQ(info.FindProperty("Tag2")->Kind, TTypeKind::tkInteger);
}

TEST(ClassInfo, ObjectAndEventPropertiesCheckTheirTypes) {
    TButton button(nullptr);
    TComponent partner(nullptr);
    const TClassInfo& info = button.ClassInfo();
    const TPropInfo& partnerProp = *info.FindProperty("Partner");
    partnerProp.SetObject(button, &partner);
    EXPECT_EQ(partnerProp.GetObject(button), &partner);
    TObject plain;
    // A plain TObject is not a TComponent, so the setter refuses it, whereas null is accepted and
    // clears the reference.
    EXPECT_THROW(partnerProp.SetObject(button, &plain), EInvalidCast);
    partnerProp.SetObject(button, nullptr);
    EXPECT_EQ(button.Partner(), nullptr);

    const TPropInfo& onClick = *info.FindProperty("OnClick");
    EXPECT_EQ(onClick.Kind, TTypeKind::tkMethod);
    int clicks = 0;
    // The handler is wrapped as TNotifyEvent before it goes into std::any, because any_cast
    // matches the exact stored type and would not find a bare lambda.
    onClick.SetHandler(button, std::any(TNotifyEvent([&](TObject*) { ++clicks; })));
    button.OnClick(&button);
    EXPECT_EQ(clicks, 1);
    EXPECT_TRUE(std::any_cast<TNotifyEvent>(onClick.GetHandler(button)));
    EXPECT_THROW(onClick.SetHandler(button, std::any(42)), EInvalidCast);
    // An empty std::any clears the event, unlike one holding a wrong type, which throws.
    onClick.SetHandler(button, std::any());
    EXPECT_FALSE(button.OnClick);
}

}  // namespace
}  // namespace koralind::platform
