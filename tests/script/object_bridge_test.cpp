/*
 * Checks the bridge that shows native objects to scripts as dispatch references: a name is
 * resolved to an id, and Invoke on that id reads, writes or calls the member. The tests cover the
 * order in which names are resolved, the conversion of values and exceptions, and who frees an
 * object and its wrapper. They also cover the special wrappers for the global object, for classes,
 * for a thread's current object and for a script runner. The helper Call takes arguments in script
 * order, while arrays handed straight to Invoke hold them last first, with an assigned value ahead
 * of its indices.
 */
#include "script/object_bridge.h"

#include <gtest/gtest.h>

#include <memory>

#include "fake_classes.h"
#include "platform/convert_error.h"
#include "platform/free_notification.h"
#include "platform/text_compare.h"
#include "platform/variant_convert.h"
#include "script/comp_wrapper.h"
#include "script/dispid_table.h"
#include "script/registry.h"
#include "script/script_runner.h"

namespace koralind::script {
namespace {

using platform::TComponent;
using platform::Variant;
using testing::Call;
using testing::IdOf;
using testing::Put;
using testing::TFakeItems;
using testing::TFakeShape;
using testing::TFakeSquare;

// Tells whether an object still lives, without touching it.
class DeathWatch : public platform::TFreeNotifyTarget {
public:
    // The watch is a separate shared object, so a test can still read died after the watched
    // object is gone. It has to be attached while the object lives.
    static std::shared_ptr<DeathWatch> On(platform::TObject& object) {
        auto watch = std::make_shared<DeathWatch>();
        platform::TFreeNotifications::Add(object, watch);
        return watch;
    }
    void ObjectFreed(platform::TObject*) override { died = true; }
    bool died = false;
};

class ObjectBridge : public ::testing::Test {
protected:
    void SetUp() override { testing::RegisterFakeBindings(); }

    // A form owning a button and an edit, as scripts see them.
    std::unique_ptr<TFakeShape> MakeForm() {
        // The form owns both components and frees them with itself. Button1 gets index 0 and
        // Describe index 1, and tests rely on that order for their ids.
        auto form = std::make_unique<TFakeShape>(nullptr);
        form->SetName("Form1");
        auto* button = new TFakeShape(form.get());
        button->SetName("Button1");
        button->SetCaption("OK");
        // This component bears the name of a registered method of its class, so a lookup on the
        // form has to choose between the two.
        auto* describe = new TFakeShape(form.get());
        describe->SetName("Describe");
        return form;
    }
};

TEST_F(ObjectBridge, OneWrapperPerObjectAndNoneForNil) {
    TFakeShape shape(nullptr);
    IDispatchRef first = GetObjectDispatch(&shape);
    EXPECT_EQ(GetObjectDispatch(&shape), first);
    // A null object maps to the shared global wrapper when a dispatch is asked for, but to Null
    // when a Variant is.
    EXPECT_EQ(GetObjectDispatch(nullptr), NullWrapper());
    EXPECT_EQ(Disp2Object(first.get()).Object, &shape);
    EXPECT_EQ(VarToObject(VarFromObject(&shape)), &shape);
    EXPECT_TRUE(platform::VarIsNull(VarFromObject(nullptr)));
}

TEST_F(ObjectBridge, NameResolutionOrder) {
    std::unique_ptr<TFakeShape> form = MakeForm();
    IDispatchRef dispatch = GetObjectDispatch(form.get());

    // An owned component hides the class's registered method of the same name.
    EXPECT_EQ(IdOf(dispatch, "describe"), 2);
    // A component's id is its index plus one: Button1 at index 0 has id 1, Describe at index 1 has
    // id 2.
    EXPECT_EQ(IdOf(dispatch, "Button1"), 1);
    // Registered methods, published properties, registered properties, classes, constants,
    // variables.
    auto kindOf = [&](const char* name) {
        // An id without a registry entry, such as that of an owned component, gives -1. The check
        // then fails with a readable number instead of reading an empty optional.
        std::optional<TEntryHandle> entry = FindEntry(IdOf(dispatch, name));
        return entry ? static_cast<int>(entry->Kind) : -1;
    };
    EXPECT_EQ(kindOf("Area"), static_cast<int>(TEntryKind::Method));
    EXPECT_EQ(kindOf("Caption"), static_cast<int>(TEntryKind::PublishedProperty));
    EXPECT_EQ(kindOf("Items"), static_cast<int>(TEntryKind::Property));
    EXPECT_EQ(kindOf("TFakeSquare"), static_cast<int>(TEntryKind::RegisteredClass));
    EXPECT_EQ(kindOf("FakeAnswer"), static_cast<int>(TEntryKind::Constant));
    EXPECT_EQ(kindOf("FakeCounter"), static_cast<int>(TEntryKind::Variable));
    // Global routines only through the global object.
    EXPECT_EQ(IdOf(dispatch, "InSet"), DISPID_UNKNOWN);
    EXPECT_NE(IdOf(NullWrapper(), "InSet"), DISPID_UNKNOWN);
    // The global wrapper stands for no object, so it has no published properties to offer.
    EXPECT_EQ(IdOf(NullWrapper(), "Caption"), DISPID_UNKNOWN);

    // The first name is the member and the next a named argument. The ids start at 7 to show that
    // both are overwritten even though the lookup fails.
    std::string names[] = {"NoSuchMember", "named"};
    DispId ids[] = {7, 7};
    EXPECT_EQ(dispatch->GetIDsOfNames(names, ids), DISP_E_UNKNOWNNAME);
    EXPECT_EQ(ids[0], DISPID_UNKNOWN);
    EXPECT_EQ(ids[1], DISPID_UNKNOWN);
}

TEST_F(ObjectBridge, RegisteredMethodComesBeforeAPublishedPropertyOfTheSameName) {
    // A class of its own keeps the Width method registered below away from TFakeShape, whose Width
    // other tests use as a property. It is static because the registration outlasts the test.
    static const platform::TClassInfo probe("TBridgeProbe", &TFakeShape::StaticClassInfo(), {});
    struct Probe : TFakeShape {
        using TFakeShape::TFakeShape;
        const platform::TClassInfo& ClassInfo() const override { return probe; }
    } object(nullptr);
    object.SetWidth(7);
    RegisterMethod(probe, "Width", [](TFakeShape&) { return std::string("method"); });
    IDispatchRef dispatch = GetObjectDispatch(&object);
    Variant result;
    ASSERT_EQ(Call(dispatch, "Width", {}, result), S_OK);
    EXPECT_EQ(result, Variant::FromOleStr("method"));
}

// The cache holds the last name asked for, spelled as it was asked. CAPTION therefore misses it
// and takes the full lookup, which ignores case, finds the same id and replaces the cached
// spelling.
TEST_F(ObjectBridge, NameCacheComparesExactlyAndYieldsTheSameId) {
    TFakeShape shape(nullptr);
    auto wrapper = std::dynamic_pointer_cast<TQXCompWrapper>(GetObjectDispatch(&shape));
    DispId first = IdOf(wrapper, "Caption");
    EXPECT_EQ(wrapper->CachedName(), "Caption");
    EXPECT_EQ(IdOf(wrapper, "Caption"), first);
    EXPECT_EQ(IdOf(wrapper, "CAPTION"), first);
    EXPECT_EQ(wrapper->CachedName(), "CAPTION");
}

TEST_F(ObjectBridge, OwnedComponentsAreReadNotAssigned) {
    std::unique_ptr<TFakeShape> form = MakeForm();
    IDispatchRef dispatch = GetObjectDispatch(form.get());
    Variant button;
    ASSERT_EQ(Call(dispatch, "Button1", {}, button), S_OK);
    EXPECT_EQ(VarToObject(button), form->FindComponent("Button1"));
    Variant caption;
    ASSERT_EQ(Call(VarToInterface(button), "Caption", {}, caption), S_OK);
    EXPECT_EQ(caption, Variant::FromOleStr("OK"));
    // An owned component can be read by name but not replaced by assignment.
    EXPECT_EQ(Put(dispatch, "Button1", Variant(1)), DISP_E_MEMBERNOTFOUND);

    Variant ignored;
    // With two components, 999 is far beyond the last component id and must be refused, not used
    // as an index.
    EXPECT_EQ(dispatch->Invoke(999, DISPATCH_PROPERTYGET, {}, &ignored, nullptr),
              DISP_E_MEMBERNOTFOUND);
}

TEST_F(ObjectBridge, CachedComponentIdFollowsChangesOfTheOwnersComponents) {
    std::unique_ptr<TFakeShape> form = MakeForm();
    IDispatchRef dispatch = GetObjectDispatch(form.get());
    // This lookup puts Describe and its id 2 in the wrapper's name cache. The id goes stale as
    // soon as the component before it is deleted.
    EXPECT_EQ(IdOf(dispatch, "Describe"), 2);
    delete form->FindComponent("Button1");  // "Describe" moves to index 0
    EXPECT_EQ(IdOf(dispatch, "Describe"), 1);
    Variant found;
    ASSERT_EQ(Call(dispatch, "Describe", {}, found), S_OK);
    EXPECT_EQ(VarToObject(found), form->FindComponent("Describe"));

    // With the component gone, the cached name must not lead to an empty place in the list; it has
    // to be resolved again, this time to the method that returns "shape".
    delete form->FindComponent("Describe");
    // The name now reaches the registered method again.
    ASSERT_EQ(Call(dispatch, "Describe", {}, found), S_OK);
    EXPECT_EQ(found, Variant::FromOleStr("shape"));
}

TEST_F(ObjectBridge, PublishedPropertiesByKind) {
    TFakeShape shape(nullptr);
    TFakeShape partner(nullptr);
    shape.SetVisible(true);
    IDispatchRef dispatch = GetObjectDispatch(&shape);
    Variant value;

    ASSERT_EQ(Call(dispatch, "Visible", {}, value), S_OK);
    EXPECT_EQ(value.VarType(), platform::varBoolean);
    // A Boolean Variant holds True as -1, although writing True to the integer property Width
    // below stores 1.
    EXPECT_EQ(platform::VarToInteger(value), -1);
    EXPECT_EQ(Put(dispatch, "Visible", Variant(0)), S_OK);
    EXPECT_FALSE(shape.Visible());
    // Any non-zero number counts as True, not just 1 or -1.
    EXPECT_EQ(Put(dispatch, "Visible", Variant(5)), S_OK);
    EXPECT_TRUE(shape.Visible());

    EXPECT_EQ(Put(dispatch, "Width", Variant(true)), S_OK);
    EXPECT_EQ(shape.Width(), 1);  // the normalised integer of True
    EXPECT_EQ(Put(dispatch, "Width", Variant::FromOleStr("12")), S_OK);
    EXPECT_EQ(shape.Width(), 12);

    ASSERT_EQ(Call(dispatch, "Ratio", {}, value), S_OK);
    EXPECT_EQ(value, Variant(1.5));
    // Ratio can be read but has no way to be written, which is reported as a missing member.
    EXPECT_EQ(Put(dispatch, "Ratio", Variant(2.0)), DISP_E_MEMBERNOTFOUND);

    EXPECT_EQ(Put(dispatch, "Caption", Variant(42)), S_OK);
    ASSERT_EQ(Call(dispatch, "caption", {}, value), S_OK);
    EXPECT_EQ(value, Variant::FromOleStr("42"));

    EXPECT_EQ(Put(dispatch, "Data", Variant("native")), S_OK);
    ASSERT_EQ(Call(dispatch, "Data", {}, value), S_OK);
    EXPECT_EQ(value, Variant::FromOleStr("native"));

    ASSERT_EQ(Call(dispatch, "Partner", {}, value), S_OK);
    EXPECT_TRUE(platform::VarIsNull(value));
    EXPECT_EQ(Put(dispatch, "Partner", VarFromObject(&partner)), S_OK);
    EXPECT_EQ(shape.Partner(), &partner);
    EXPECT_EQ(Put(dispatch, "Partner", Variant(7)), S_OK);  // not an object: ignored
    EXPECT_EQ(shape.Partner(), &partner);
    // The Items object is not a TFakeShape. An object of the wrong class is an error, unlike the
    // plain number above, which leaves Partner as it was without a complaint.
    Variant wrongClass = VarFromObject(shape.Items());
    Variant args[] = {wrongClass};
    ExcepInfo info;
    EXPECT_EQ(
        dispatch->Invoke(IdOf(dispatch, "Partner"), DISPATCH_PROPERTYPUT, args, nullptr, &info),
        DISP_E_EXCEPTION);
    EXPECT_EQ(info.bstrDescription, "Invalid class typecast");
    // Null is how a script clears an object property.
    EXPECT_EQ(Put(dispatch, "Partner", Variant::Null()), S_OK);
    EXPECT_EQ(shape.Partner(), nullptr);

    ASSERT_EQ(Call(dispatch, "ItemList", {Variant(1)}, value), S_OK);  // its default property
    EXPECT_EQ(value, Variant("one"));

    // An event that has no handler reads as Empty, whereas the unset object property Partner read
    // as Null.
    ASSERT_EQ(Call(dispatch, "OnClick", {}, value), S_OK);
    EXPECT_TRUE(platform::VarIsEmpty(value));
}

TEST_F(ObjectBridge, DefaultIndexedPropertyThroughValueIdAndThroughAPlainProperty) {
    TFakeShape shape(nullptr);
    IDispatchRef items = GetObjectDispatch(shape.Items());
    Variant index[] = {Variant(2)};
    Variant value;
    ASSERT_EQ(items->Invoke(DISPID_VALUE, DISPATCH_PROPERTYGET, index, &value, nullptr), S_OK);
    EXPECT_EQ(value, Variant("two"));

    Variant write[] = {Variant("uno"), Variant(1)};  // value first, then the index
    ASSERT_EQ(items->Invoke(DISPID_VALUE, DISPATCH_PROPERTYPUT, write, nullptr, nullptr), S_OK);
    EXPECT_EQ(shape.Items()->values[1], "uno");

    // The default property takes exactly one index; a second is refused, not dropped.
    Variant twoIndices[] = {Variant(1), Variant(2)};
    EXPECT_EQ(items->Invoke(DISPID_VALUE, DISPATCH_PROPERTYGET, twoIndices, &value, nullptr),
              DISP_E_BADPARAMCOUNT);
    // Without an index the value of the object is the object itself, not an element.
    ASSERT_EQ(items->Invoke(DISPID_VALUE, DISPATCH_PROPERTYGET, {}, &value, nullptr), S_OK);
    EXPECT_EQ(VarToObject(value), shape.Items());

    // "Items" is a plain registered property; an index goes to its object's default property.
    IDispatchRef dispatch = GetObjectDispatch(&shape);
    ASSERT_EQ(Call(dispatch, "Items", {Variant(2)}, value), S_OK);
    EXPECT_EQ(value, Variant("two"));
    // The value of Visible is no object, so there is no default property to take the index, and
    // the call still succeeds.
    EXPECT_EQ(Call(dispatch, "Visible", {Variant(2)}, value), S_OK);  // no object: ignored
    EXPECT_EQ(Call(dispatch, "Caption", {Variant(2)}, value), S_OK);
    EXPECT_EQ(Put(dispatch, "Items", Variant(1)), DISP_E_MEMBERNOTFOUND);  // read-only
}

TEST_F(ObjectBridge, ConstantsAndVariablesThroughTheGlobalObject) {
    const IDispatchRef& global = NullWrapper();
    Variant value;
    ASSERT_EQ(Call(global, "FAKEANSWER", {}, value), S_OK);
    EXPECT_EQ(value, Variant(42));
    // A constant refuses assignment as a missing member, and an argument as a wrong count.
    EXPECT_EQ(Put(global, "FakeAnswer", Variant(1)), DISP_E_MEMBERNOTFOUND);
    EXPECT_EQ(Call(global, "FakeAnswer", {Variant(1)}, value), DISP_E_BADPARAMCOUNT);

    // The variable is written through the global object and read back through a shape, so both
    // reach the same value.
    EXPECT_EQ(Put(global, "FakeCounter", Variant(9)), S_OK);
    TFakeShape shape(nullptr);
    ASSERT_EQ(Call(GetObjectDispatch(&shape), "FakeCounter", {}, value), S_OK);
    EXPECT_EQ(value, Variant(9));

    // Call takes script order, so this asks whether 5 is in the set 32, whose only bit is bit 5.
    ASSERT_EQ(Call(global, "InSet", {Variant(5), Variant(32)}, value), S_OK);
    EXPECT_EQ(value, Variant(true));
    // The global object stands for nothing, so its own value is Null.
    ASSERT_EQ(global->Invoke(DISPID_VALUE, DISPATCH_PROPERTYGET, {}, &value, nullptr), S_OK);
    EXPECT_TRUE(platform::VarIsNull(value));
}

TEST_F(ObjectBridge, InvokeFlagsAndUnknownIds) {
    TFakeShape shape(nullptr);
    IDispatchRef dispatch = GetObjectDispatch(&shape);
    DispId caption = IdOf(dispatch, "Caption");
    Variant value;
    EXPECT_EQ(dispatch->Invoke(DISPID_UNKNOWN, DISPATCH_METHOD, {}, &value, nullptr),
              DISP_E_MEMBERNOTFOUND);
    // Reading and writing at once is ambiguous and is refused, as is a call with no flag at all.
    EXPECT_EQ(
        dispatch->Invoke(caption, DISPATCH_PROPERTYGET | DISPATCH_PROPERTYPUT, {}, &value, nullptr),
        DISP_E_MEMBERNOTFOUND);
    EXPECT_EQ(dispatch->Invoke(caption, 0, {}, &value, nullptr), DISP_E_MEMBERNOTFOUND);
    // A property may be read with the method flag, and the caller may pass no place for the
    // result.
    EXPECT_EQ(dispatch->Invoke(caption, DISPATCH_METHOD, {}, nullptr, nullptr), S_OK);
    // The method flag does not stop a write when a put flag comes with it. Put by reference is
    // treated like a plain put.
    Variant put[] = {Variant("x")};
    EXPECT_EQ(
        dispatch->Invoke(caption, DISPATCH_METHOD | DISPATCH_PROPERTYPUTREF, put, nullptr, nullptr),
        S_OK);
    EXPECT_EQ(shape.Caption(), "x");
    EXPECT_EQ(dispatch->Invoke(123456789, DISPATCH_PROPERTYGET, {}, &value, nullptr),
              DISP_E_MEMBERNOTFOUND);
    // A write needs at least the value; with an empty array nothing can be assigned.
    EXPECT_EQ(dispatch->Invoke(caption, DISPATCH_PROPERTYPUT, {}, nullptr, nullptr),
              DISP_E_BADPARAMCOUNT);
}

TEST_F(ObjectBridge, NativeExceptionBecomesExcepInfoAndLeavesPartialEffects) {
    TFakeShape shape(nullptr);
    IDispatchRef dispatch = GetObjectDispatch(&shape);
    Variant result;
    ExcepInfo info;
    // Set beforehand to show that the bridge fills in only the fields it knows and leaves the help
    // file alone.
    info.bstrHelpFile = "untouched";
    ASSERT_EQ(Call(dispatch, "Fail", {Variant("it broke")}, result, DISPATCH_METHOD, &info),
              DISP_E_EXCEPTION);
    EXPECT_EQ(info.wCode, 9999);
    // The source is the exception's class name without its namespace.
    EXPECT_EQ(info.bstrSource, "invalid_argument");
    EXPECT_EQ(info.bstrDescription, "it broke");
    EXPECT_EQ(info.bstrHelpFile, "untouched");
    // The routine changed the caption before it threw; the bridge reports the error and rolls
    // nothing back.
    EXPECT_EQ(shape.Caption(), "partly done");

    ExcepInfo conversion;
    // Here the failure comes from converting "abc" to Grow's integer parameter, and it reaches the
    // script by the same path as an exception from the routine.
    ASSERT_EQ(Call(dispatch, "Grow", {Variant("abc")}, result, DISPATCH_METHOD, &conversion),
              DISP_E_EXCEPTION);
    EXPECT_EQ(conversion.bstrSource, "EVariantError");
}

TEST_F(ObjectBridge, ExceptionOfAPropertyGetterKeepsItsPartialEffects) {
    // A separate class again, so the failing property does not appear on other shapes.
    static const platform::TClassInfo failing("TBridgeFailing", &TFakeShape::StaticClassInfo(), {});
    struct Failing : TFakeShape {
        using TFakeShape::TFakeShape;
        const platform::TClassInfo& ClassInfo() const override { return failing; }
    } object(nullptr);
    RegisterProperty(
        &failing, "Broken",
        [](const TInstance& self, TArgs, Variant&) {
            // The width changes before the throw, so the test can tell that the getter ran and
            // that its effect stayed.
            dynamic_cast<TFakeShape&>(*self.Object).SetWidth(99);
            throw platform::EConvertError("'x' is not a valid integer value");
        },
        nullptr);
    Variant value;
    ExcepInfo info;
    EXPECT_EQ(Call(GetObjectDispatch(&object), "Broken", {}, value, DISPATCH_PROPERTYGET, &info),
              DISP_E_EXCEPTION);
    EXPECT_EQ(info.wCode, 9999);
    EXPECT_EQ(info.bstrSource, "EConvertError");
    EXPECT_EQ(info.bstrDescription, "'x' is not a valid integer value");
    EXPECT_EQ(object.Width(), 99);
}

TEST_F(ObjectBridge, ObjectDestroyedWhileAScriptHoldsItsWrapper) {
    auto shape = std::make_unique<TFakeShape>(nullptr);
    IDispatchRef held = GetObjectDispatch(shape.get());
    IDispatchRef heldItems = GetObjectDispatch(shape->Items());  // not a component
    // Both ids are taken while the object lives, as a script would keep them at a call site. After
    // the object dies they must fail cleanly instead of touching freed memory.
    DispId caption = IdOf(held, "Caption");
    DispId area = IdOf(held, "Area");
    shape.reset();

    EXPECT_EQ(Disp2Object(held.get()).Object, nullptr);
    EXPECT_EQ(WrappedObject(heldItems.get()), nullptr);
    EXPECT_EQ(IdOf(held, "Caption"), DISPID_UNKNOWN);
    Variant value;
    EXPECT_EQ(held->Invoke(caption, DISPATCH_PROPERTYGET, {}, &value, nullptr),
              DISP_E_MEMBERNOTFOUND);
    ExcepInfo info;
    // The registered method is still found by its id, but it has no object to run on, so it ends
    // in an exception. The published property above is simply missing.
    EXPECT_EQ(held->Invoke(area, DISPATCH_METHOD, {}, &value, &info), DISP_E_EXCEPTION);
    // Without its object the wrapper has no default property, so the index is one argument too
    // many.
    Variant index[] = {Variant(1)};
    EXPECT_EQ(heldItems->Invoke(DISPID_VALUE, DISPATCH_PROPERTYGET, index, &value, nullptr),
              DISP_E_BADPARAMCOUNT);
    // Still a valid reference: the constants reach it as through every object.
    ASSERT_EQ(Call(held, "FakeAnswer", {}, value), S_OK);
}

TEST_F(ObjectBridge, WrapperLivesAsLongAsItsObjectAndNoLonger) {
    auto shape = std::make_unique<TFakeShape>(nullptr);
    // The strong reference is a temporary that ends with this statement. From here on only the
    // wrapper's hold on itself can keep it alive, and that hold has to end with the object.
    std::weak_ptr<IDispatch> weak = GetObjectDispatch(shape.get());
    EXPECT_FALSE(weak.expired());  // the wrapper holds itself while the object lives
    EXPECT_EQ(FindWrapper(TInstance::Of(shape.get()), false), weak.lock());
    shape.reset();
    EXPECT_TRUE(weak.expired());
}

TEST_F(ObjectBridge, CreateObjectMakesAnObjectThatItsWrapperOwns) {
    Variant result;
    ASSERT_EQ(Call(NullWrapper(), "CreateObject",
                   {VarFromClass(&TFakeSquare::StaticClassInfo()), Variant::Null()}, result),
              S_OK);
    auto* square = dynamic_cast<TFakeSquare*>(VarToObject(result));
    ASSERT_NE(square, nullptr);
    std::shared_ptr<DeathWatch> watch = DeathWatch::On(*square);
    // This drops the last reference and with it the object, so square dangles afterwards and only
    // the watch may be asked.
    result.Clear();
    EXPECT_TRUE(watch->died);

    ASSERT_EQ(
        Call(NullWrapper(), "CreateObject", {VarFromClass(&TFakeItems::StaticClassInfo())}, result),
        S_OK);
    EXPECT_TRUE(platform::VarIsNull(result));  // no registered constructor

    ExcepInfo info;
    EXPECT_EQ(Call(NullWrapper(), "CreateObject", {Variant(5)}, result, DISPATCH_METHOD, &info),
              DISP_E_EXCEPTION);
    EXPECT_EQ(info.bstrDescription, "Parameter type mismatch");
    // A missing argument ends in an exception here, not in DISP_E_BADPARAMCOUNT as for InSet.
    EXPECT_EQ(Call(NullWrapper(), "CreateObject", {}, result, DISPATCH_METHOD, &info),
              DISP_E_EXCEPTION);
}

// Create called on a class leaves the new object to the caller or to the owner passed in, in
// contrast to CreateObject, whose wrapper frees it.
TEST_F(ObjectBridge, ConstructorOnAClassNameDoesNotGiveTheWrapperTheObject) {
    IDispatchRef squareClass = GetClassDispatch(TFakeSquare::StaticClassInfo());
    Variant result;
    ASSERT_EQ(Call(squareClass, "Create", {Variant::Null()}, result), S_OK);
    // The test takes ownership here because no owner was given and clearing the Variant below does
    // not free the object.
    std::unique_ptr<TFakeSquare> square(dynamic_cast<TFakeSquare*>(VarToObject(result)));
    ASSERT_NE(square, nullptr);
    std::shared_ptr<DeathWatch> watch = DeathWatch::On(*square);
    result.Clear();
    EXPECT_FALSE(watch->died);

    TFakeShape owner(nullptr);
    // This time the owner frees the new component, so the test must not.
    ASSERT_EQ(Call(squareClass, "Create", {VarFromObject(&owner)}, result), S_OK);
    EXPECT_EQ(owner.ComponentCount(), 1u);
}

TEST_F(ObjectBridge, ClassNamesCallClassMethodsAndCastObjects) {
    TFakeShape shape(nullptr);
    TFakeSquare square(nullptr);
    IDispatchRef global = NullWrapper();
    Variant squareClass;
    ASSERT_EQ(Call(global, "TFakeSquare", {}, squareClass), S_OK);
    EXPECT_EQ(VarToClass(squareClass), &TFakeSquare::StaticClassInfo());

    Variant kind;
    ASSERT_EQ(Call(VarToInterface(squareClass), "Kind", {}, kind), S_OK);
    EXPECT_EQ(kind, Variant::FromOleStr("TFakeSquare"));
    // A class method called through an instance sees the class of that instance: the shape answers
    // TFakeShape.
    ASSERT_EQ(Call(GetObjectDispatch(&shape), "Kind", {}, kind), S_OK);
    EXPECT_EQ(kind, Variant::FromOleStr("TFakeShape"));
    // The class's published properties are not members of the class.
    EXPECT_EQ(IdOf(VarToInterface(squareClass), "Caption"), DISPID_UNKNOWN);
    ExcepInfo info;
    // Area needs an object. The name is found on the class, but the call ends in an exception.
    EXPECT_EQ(Call(VarToInterface(squareClass), "Area", {}, kind, DISPATCH_METHOD, &info),
              DISP_E_EXCEPTION);

    Variant cast;
    // Calling a class name with one argument is a cast. It returns the same object when the class
    // fits, here a square seen as its ancestor, and Null stays Null.
    ASSERT_EQ(Call(global, "TFakeShape", {VarFromObject(&square)}, cast), S_OK);
    EXPECT_EQ(VarToObject(cast), &square);
    ASSERT_EQ(Call(global, "TFakeShape", {Variant::Null()}, cast), S_OK);
    EXPECT_TRUE(platform::VarIsNull(cast));
    // A plain shape is not a square, so this cast fails instead of giving Null.
    EXPECT_EQ(Call(global, "TFakeSquare", {VarFromObject(&shape)}, cast, DISPATCH_METHOD, &info),
              DISP_E_EXCEPTION);
    EXPECT_EQ(info.bstrDescription, "Parameter type mismatch");
    // A number made from an object's address must not pass as that object, or a script could turn
    // any integer into a pointer.
    std::int64_t address = reinterpret_cast<std::intptr_t>(&shape);
    EXPECT_EQ(Call(global, "TFakeShape", {Variant(static_cast<std::int32_t>(address))}, cast,
                   DISPATCH_METHOD, &info),
              DISP_E_EXCEPTION);
    EXPECT_EQ(Put(global, "TFakeShape", Variant(1)), DISP_E_MEMBERNOTFOUND);
}

TEST_F(ObjectBridge, UnregisteredEntryIsNoLongerReachedThroughAnOldId) {
    TMethodInfo* method =
        RegisterProc(nullptr, "BridgeTemporary", TMethodKind::mtProc, [] { return 1; });
    DispId id = IdOf(NullWrapper(), "BridgeTemporary");
    // The id was resolved before the method was unregistered. Invoke has to notice that the entry
    // is gone instead of calling through the old id.
    UnregisterProcedure("BridgeTemporary", method);
    Variant value;
    EXPECT_EQ(NullWrapper()->Invoke(id, DISPATCH_METHOD, {}, &value, nullptr),
              DISP_E_MEMBERNOTFOUND);
    EXPECT_EQ(IdOf(NullWrapper(), "BridgeTemporary"), DISPID_UNKNOWN);
}

TEST_F(ObjectBridge, SharedWrapperStandsForTheThreadsCurrentObject) {
    TFakeShape module(nullptr);
    module.SetCaption("module");
    // The shared wrapper is bound to module, but each call first looks for a current object of a
    // fitting class and falls back to module without one.
    IDispatchRef shared = GetSharedDispatch(&module);
    Variant caption;
    ASSERT_EQ(Call(shared, "Caption", {}, caption), S_OK);
    EXPECT_EQ(caption, Variant::FromOleStr("module"));
    {
        auto other = std::make_unique<TFakeShape>(nullptr);
        other->SetCaption("other");
        SetCurrentObject(other.get());
        ASSERT_EQ(Call(shared, "Caption", {}, caption), S_OK);
        EXPECT_EQ(caption, Variant::FromOleStr("other"));
        TFakeItems items;
        SetCurrentObject(&items);  // another class: the module itself
        ASSERT_EQ(Call(shared, "Caption", {}, caption), S_OK);
        EXPECT_EQ(caption, Variant::FromOleStr("module"));
        // Made current again so that it is destroyed at the end of the block while it is the
        // current object, which the next check depends on.
        SetCurrentObject(other.get());
    }
    EXPECT_EQ(CurrentObject(), nullptr);  // forgotten when it was destroyed
    EXPECT_EQ(Disp2Object(shared.get()).Object, &module);
    // Leaves the thread without a current object for the tests that follow.
    SetCurrentObject(nullptr);
}

TEST_F(ObjectBridge, WrapperListsForgetWrappersAndListsThatGo) {
    auto list = std::make_unique<TWrapperList>();
    auto shape = std::make_unique<TFakeShape>(nullptr);
    TQXCompWrapperRef wrapper = GetWrapper(TInstance::Of(shape.get()), list.get(), false);
    EXPECT_TRUE(list->Contains(wrapper.get()));
    EXPECT_TRUE(MainWrapperList().Contains(wrapper.get()));
    // The wrapper outlives a list it is entered in, so the list has to detach itself when it goes.
    // The object and then the last reference follow, after which the main list must have dropped
    // its entry.
    list.reset();
    shape.reset();
    // Kept only as an address to compare; the wrapper behind it is freed by the next statement and
    // must not be used.
    TQXCompWrapper* raw = wrapper.get();
    wrapper.reset();
    EXPECT_FALSE(MainWrapperList().Contains(raw));
}

// The host side of a runner's own wrapper.
class FakeHost : public TScriptHostVariables {
public:
    // Each successful lookup adds an entry, so the same name asked twice gets two indices, both
    // valid. Names match regardless of case, and -1 means that the host has no such variable.
    std::int32_t GetUserVarID(const std::string& name) override {
        if (!platform::SameText(name, "HostValue") && !platform::SameText(name, "TFakeShape")) {
            return -1;
        }
        names.push_back(name);
        return static_cast<std::int32_t>(names.size()) - 1;
    }
    void GetUserVar(std::int32_t index, Variant& value) override {
        value = Variant::FromOleStr(names.at(index) + "!");
    }
    HRESULT SetUserVar(std::int32_t index, const Variant& value) override {
        // Records the name and the value as text, so writing 3 to HostValue leaves "HostValue=3".
        written = names.at(index) + "=" + platform::VarToStr(value);
        return S_OK;
    }
    const platform::TClassInfo* ModuleClass() const override {
        return &TFakeShape::StaticClassInfo();
    }

    std::vector<std::string> names;
    std::string written;
};

class BridgeRunner : public TScriptRunner {
public:
    using TScriptRunner::TScriptRunner;
    // The runner's own class is what RunnerTwice is registered for below, so other runner classes
    // do not gain the routine.
    static const platform::TClassInfo& StaticClassInfo() {
        static const platform::TClassInfo info("TBridgeRunner", &TScriptRunner::StaticClassInfo(),
                                               {});
        return info;
    }
    const platform::TClassInfo& ClassInfo() const override { return StaticClassInfo(); }
    bool ParseScript(const std::string&) override { return true; }
    void GetVarList(std::vector<std::string>&) override {}
};

TEST_F(ObjectBridge, RunnerWrapperReachesRunnerRoutinesAndHostVariables) {
    // The registry outlives the test, so a repeated run in the same process must not register the
    // routine again.
    static bool registered = [] {
        RegisterRunnerProc(BridgeRunner::StaticClassInfo(), "RunnerTwice",
                           [](std::int32_t x) { return 2 * x; });
        return true;
    }();
    (void)registered;
    BridgeRunner runner(nullptr, "script");
    FakeHost host;
    TQXCompWrapperRef wrapper = MakeRunnerWrapper();
    // The wrapper is given the addresses of two locals, and it is detached from both further down
    // before they go out of scope.
    wrapper->SetRunner(&runner, &host);

    Variant value;
    ASSERT_EQ(Call(wrapper, "RunnerTwice", {Variant(4)}, value), S_OK);
    EXPECT_EQ(value, Variant(8));
    // Host variables use negative ids apart from registry entries and components. Index 0 becomes
    // -2, since -1 already means an unknown name.
    EXPECT_EQ(IdOf(wrapper, "HostValue"), -2);
    ASSERT_EQ(Call(wrapper, "HostValue", {}, value), S_OK);
    EXPECT_EQ(value, Variant::FromOleStr("HostValue!"));
    EXPECT_EQ(Put(wrapper, "HostValue", Variant(3)), S_OK);
    EXPECT_EQ(host.written, "HostValue=3");
    // The module's class name overrides a host variable of that name.
    ASSERT_EQ(Call(wrapper, "TFakeShape", {}, value), S_OK);
    EXPECT_EQ(VarToClass(value), &TFakeShape::StaticClassInfo());
    // Constants belong to the global object and to wrapped objects; a runner's wrapper does not
    // offer them.
    EXPECT_EQ(IdOf(wrapper, "FakeAnswer"), DISPID_UNKNOWN);

    // An id that a script still holds after the detachment must not reach the old host: a read
    // succeeds with Empty, while a write is refused.
    wrapper->SetRunner(nullptr, nullptr);
    EXPECT_EQ(wrapper->Invoke(-2, DISPATCH_PROPERTYGET, {}, &value, nullptr), S_OK);
    EXPECT_TRUE(platform::VarIsEmpty(value));
    Variant put[] = {Variant(1)};
    EXPECT_EQ(wrapper->Invoke(-2, DISPATCH_PROPERTYPUT, put, nullptr, nullptr),
              DISP_E_MEMBERNOTFOUND);
}

}  // namespace
}  // namespace koralind::script
