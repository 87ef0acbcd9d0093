// The script view of the tab strip and the page control.

#include <cstdint>
#include <string>

#include "collection/controls/common/control.h"
#include "collection/controls/script_bindings/control_bindings.h"
#include "collection/controls/tabs/gs_custom_pages.h"
#include "platform/variant_convert.h"
#include "script/object_bridge.h"
#include "script/registry.h"
#include "sql/script_bindings/binding_registrations.h"

namespace koralind::collection {
namespace {

using platform::Variant;
using script::TArgs;
using script::TInstance;
using script::TMethodKind;

// Turns the target of a script call into a C for the accessors below that get a raw TInstance. A
// call without an object raises EInvalidCast before anything is dereferenced; an object of another
// class is left to CheckedCast.
template <typename C>
C& SelfOf(const TInstance& instance) {
    if (instance.Object == nullptr) throw platform::EInvalidCast();
    return platform::CheckedCast<C>(*instance.Object);
}

// The constants toTop and toBottom; the unit's only registrations the registry can take back.
sql::script_bindings::TBindingRegistrations& Constants() {
    // Built on the first call, so the order in which static objects of different source files are
    // set up does not matter here.
    static sql::script_bindings::TBindingRegistrations registrations;
    return registrations;
}

// The methods are registered once, on the tab strip class. Those that are virtual reach the page
// control's override through the TGSCustomTabs reference, so GetTabBrush on a page control gives
// the active page's colour without an entry of its own.
void RegisterRoutineAndMethods() {
    script::RegisterProc(nullptr, "ExtractCaption", TMethodKind::mtProc,
                         [](TControl* control) -> std::string {
                             // A script may pass no control; it then gets an empty string.
                             return control != nullptr ? ExtractCaption(*control) : std::string();
                         });
    const platform::TClassInfo& tabs = TGSCustomTabs::StaticClassInfo();
    script::RegisterMethod(tabs, "BeginTabDrag", [](TGSCustomTabs& self) { self.BeginTabDrag(); });
    script::RegisterMethod(tabs, "Moved", [](TGSCustomTabs& self, std::int32_t a, std::int32_t b) {
        self.Moved(a, b);
    });
    script::RegisterMethod(tabs, "GetTabBrush",
                           [](TGSCustomTabs& self) -> std::uint32_t { return self.GetTabBrush(); });
    script::RegisterMethod(tabs, "GetTabEnabled", [](TGSCustomTabs& self, std::int32_t index) {
        return self.GetTabEnabled(index);
    });
    script::RegisterMethod(tabs, "GetImageIndex",
                           [](TGSCustomTabs& self, std::int32_t index) -> std::int32_t {
                               return self.GetImageIndex(index);
                           });
    // On a page control this does more than ask: when the change is allowed, the override also
    // shows the page of that tab. SetTabIndex is what moves the selected tab.
    script::RegisterMethod(tabs, "CanChange", [](TGSCustomTabs& self, std::int32_t index) {
        return self.CanChange(index);
    });
    script::RegisterMethod(tabs, "SelectNext",
                           [](TGSCustomTabs& self, bool goForward) { self.SelectNext(goForward); });
}

void RegisterEventTypes() {
    // These names have to match the type names given with the events in the class tables, such as
    // OnChanging with TGSTabChangingEvent.
    script::RegisterEventType<TGSTabChangedEvent>("TGSTabChangedEvent");
    script::RegisterEventType<TGSTabChangingEvent>("TGSTabChangingEvent");
    script::RegisterEventType<TGSTabGetImageEvent>("TGSTabGetImageEvent");
}

void RegisterClasses() {
    script::RegisterClassList({&TGSCustomPages::StaticClassInfo(), &TGSCustomTabs::StaticClassInfo(),
                               &TGSPage::StaticClassInfo(), &TGSPages::StaticClassInfo()});
}

void RegisterConstants() {
    // What RegisterConst returns goes into Constants(), so each constant can be taken back later.
    // The braces keep the value a 32-bit integer inside the Variant.
    Constants().AddConst("toTop", script::RegisterConst("toTop", Variant(std::int32_t{0})));
    Constants().AddConst("toBottom", script::RegisterConst("toBottom", Variant(std::int32_t{1})));
}

void RegisterProperties() {
    using T = TGSCustomTabs;
    const platform::TClassInfo* tabs = &T::StaticClassInfo();
    // Read-only, since the height is worked out from the font and the image list and has no value
    // of its own to set.
    script::RegisterProperty(tabs, "TabHeight", script::ReadVia<T>(&T::TabHeight), nullptr);
    script::RegisterProperty(tabs, "TabHidden", script::ReadVia<T>(&T::TabHidden),
                             script::WriteVia<T>(&T::SetTabHidden));
    // There is no stored flag: Qt sets WA_SetFont while the widget has a font of its own, so the
    // property reads as the opposite of that attribute.
    script::RegisterProperty(
        tabs, "ParentFont",
        script::ReadVia<T>([](const T& self) { return !self.testAttribute(Qt::WA_SetFont); }),
        script::WriteVia<T>([](T& self, bool parentFont) {
            // A default QFont has nothing set explicitly, so assigning it clears WA_SetFont and
            // the parent's font applies again. Writing false changes nothing; the property turns
            // false once a font is set.
            if (parentFont) self.setFont(QFont());
        }));
    script::RegisterProperty(
        tabs, "ParentColor",
        script::ReadVia<T>([](const T& self) { return !self.testAttribute(Qt::WA_SetPalette); }),
        script::WriteVia<T>([](T& self, bool parentColor) {
            // Works as with the font: an empty palette clears WA_SetPalette, and writing false
            // does nothing.
            if (parentColor) self.setPalette(QPalette());
        }));
    script::RegisterProperty(tabs, "Color",
                             script::ReadVia<T>([](const T& self) -> std::int32_t {
                                 return self.Color();
                             }),
                             script::WriteVia<T>([](T& self, std::int32_t color) {
                                 self.SetColor(color);
                             }));

    // On a page, Pages is the page control it belongs to; on the page control below, Pages is the
    // indexed list of pages. The two registrations share only the name.
    script::RegisterProperty(
        &TGSPage::StaticClassInfo(), "Pages",
        [](const TInstance& self, TArgs, Variant& result) {
            result = script::VarFromObject(SelfOf<TGSPage>(self).Pages());
        },
        [](const TInstance& self, TArgs params) {
            SelfOf<TGSPage>(self).SetPages(script::VarToObject<TGSCustomPages>(params[0]));
        });

    using P = TGSCustomPages;
    // Registered on TGSPages, but the accessors cast to its base TGSCustomPages, which declares
    // the members.
    const platform::TClassInfo* pages = &TGSPages::StaticClassInfo();
    script::RegisterIndexedProperty(
        pages, "Pages", 1, false,
        [](const TInstance& self, TArgs params, Variant& result) {
            // The index counts from 0 over all pages, with or without a tab. One outside the list
            // raises EListError in Pages.
            const std::int32_t index = platform::VarToInteger(platform::GetRefVariant(params[0]));
            result = script::VarFromObject(SelfOf<P>(self).Pages(index));
        },
        nullptr);
    script::RegisterProperty(pages, "PageCount",
                             script::ReadVia<P>([](const P& self) -> std::int32_t {
                                 return static_cast<std::int32_t>(self.PageCount());
                             }),
                             nullptr);
    // Reads -1 when no page is active, but writing -1 raises EListError, because the setter looks
    // the page up by its index first.
    script::RegisterProperty(pages, "ActivePageIndex", script::ReadVia<P>(&P::ActivePageIndex),
                             script::WriteVia<P>(&P::SetActivePageIndex));
}

}  // namespace

// Has no guard against a second call; running once is up to the caller.
void RegisterGSTabsBindings() {
    RegisterRoutineAndMethods();
    RegisterEventTypes();
    RegisterClasses();
    RegisterConstants();
    RegisterProperties();
}

}  // namespace koralind::collection
