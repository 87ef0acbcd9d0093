/*
 * Describes the test component classes to the form reader and writer, and registers them. The
 * StaticClassInfo functions build their class description once, on first use, with getters and
 * setters that reach straight into the fields; a form's text names these properties.
 * RegisterTestComponents then makes the button and the grid creatable with an owner, and gives the
 * picture a Data property that is converted by a pair of functions instead of standing in its
 * class description. It has to run before a form naming these classes is read.
 */
#include "tests/script/scripter/test_components.h"

#include "platform/class_info_builder.h"
#include "script/bindings/platform_bindings.h"
#include "script/registry.h"
#include "script/script_error.h"
#include "script/scripter/form_reader.h"
#include "script/scripter/form_values.h"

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

const platform::TClassInfo& TTestPicture::StaticClassInfo() {
    // The property list is empty because Bytes is not published; it travels through the Data
    // property registered below.
    static const platform::TClassInfo info("TTestPicture",
                                           &platform::TPersistent::StaticClassInfo(), {});
    return info;
}

const platform::TClassInfo& TTestColumn::StaticClassInfo() {
    using C = TTestColumn;
    static const platform::TClassInfo info =
        platform::TClassInfoBuilder<C>("TTestColumn", &platform::TCollectionItem::StaticClassInfo())
            .String(
                "Caption", [](const C& c) { return c.Caption; },
                [](C& c, std::string v) { c.Caption = std::move(v); })
            .Integer(
                "Width", [](const C& c) { return c.Width; },
                [](C& c, std::int32_t v) { c.Width = v; })
            .Build();
    return info;
}

const platform::TClassInfo& TTestGrid::StaticClassInfo() {
    using G = TTestGrid;
    // Font, Lines, Columns and Picture have a getter and no setter: they are members of the grid,
    // so a reader fills them in place instead of replacing them. The casts take off const because
    // the getter receives the grid as const while the object it returns gets changed.
    static const platform::TClassInfo info =
        platform::TClassInfoBuilder<G>("TTestGrid", &platform::TComponent::StaticClassInfo())
            .Object<TFont>("Font", "TFont", [](const G& g) { return const_cast<TFont*>(&g.Font); })
            .Object<TStringList>("Lines", "TStringList",
                                 [](const G& g) { return const_cast<TStringList*>(&g.Lines); })
            .Object<platform::TCollection>(
                "Columns", "TCollection",
                [](const G& g) { return const_cast<platform::TCollection*>(&g.Columns); })
            .Object<TTestPicture>("Picture", "TTestPicture",
                                  [](const G& g) { return const_cast<TTestPicture*>(&g.Picture); })
            .Integer(
                "Color", [](const G& g) { return g.Color; },
                [](G& g, std::int32_t v) { g.Color = v; })
            .Build();
    return info;
}

void RegisterTestComponents() {
    RegisterEventType<TTestKeyEvent>("TTestKeyEvent");
    RegisterFormComponentClass(TTestButton::StaticClassInfo(),
                               [](platform::TComponent* owner) { return new TTestButton(owner); });
    RegisterFormComponentClass(TTestGrid::StaticClassInfo(),
                               [](platform::TComponent* owner) { return new TTestGrid(owner); });
    RegisterPlatformBindings();
    RegisterFontStyleNames();
    // Data carries the raw bytes in value.Text, zeros included, not their hexadecimal digits.
    RegisterDefinedProperty(TTestPicture::StaticClassInfo(),
                            {"Data",
                             [](platform::TObject& object, const TFormValue& value) {
                                 // A value of another kind given for Data ends here, before Bytes
                                 // is touched.
                                 if (value.Kind != TFormValue::TKind::Binary)
                                     throw EScriptError("Invalid property value");
                                 platform::CheckedCast<TTestPicture>(object).Bytes = value.Text;
                             },
                             [](const platform::TObject& object, TFormValue& value) {
                                 const auto& picture = dynamic_cast<const TTestPicture&>(object);
                                 // False leaves value untouched and tells the caller that an empty
                                 // picture has no Data to store.
                                 if (picture.Bytes.empty()) return false;
                                 value.Kind = TFormValue::TKind::Binary;
                                 value.Text = picture.Bytes;
                                 return true;
                             }});
}

}  // namespace koralind::script::testing
