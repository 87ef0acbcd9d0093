/*
 * Tests the script registry by registering routines, properties, constants, variables, classes and
 * event types and looking them up again. A successful registration hands back a pointer to its
 * entry; the tests compare later lookups with that pointer and pass it to the matching unregister
 * call, while a refused duplicate gives null. Class members are keyed by the address of a class
 * descriptor, so the descriptors are statics that keep one address for the whole run. No test
 * empties the registry, so entries stay for the tests that follow, and new names here must not
 * clash with earlier ones.
 */
#include "script/registry.h"

#include <gtest/gtest.h>

#include "platform/component.h"
#include "platform/variant_convert.h"
#include "script/script_runner.h"

namespace koralind::script {
namespace {

using platform::TClassInfo;
using platform::Variant;

// Classes of their own, so that these registrations meet no other test's.
const TClassInfo& Base() {
    // The parent link to TComponent is what lets a lookup that starts at Base or Derived reach
    // members registered on TComponent.
    static const TClassInfo info("TRegistryBase", &platform::TComponent::StaticClassInfo(), {});
    return info;
}
const TClassInfo& Derived() {
    // Completes the chain Derived, Base, TComponent that the inheritance tests climb.
    static const TClassInfo info("TRegistryDerived", &Base(), {});
    return info;
}

// The duplicate check works per class: a refused call returns null and leaves the first entry in
// place, while a descendant may register the same name and so hide the inherited entry.
TEST(ScriptRegistry, SecondRegistrationOfAMethodNameIsRefusedWithoutRegardToCase) {
    TMethodInfo* first = RegisterMethod(Base(), "Clear", [](platform::TObject&) {});
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(RegisterMethod(Base(), "Clear", [](platform::TObject&) {}), nullptr);
    EXPECT_EQ(RegisterMethod(Base(), "CLEAR", [](platform::TObject&) {}), nullptr);
    EXPECT_EQ(FindRegisteredMethod(&Base(), "clear"), first);

    // Same name, different class, so this is accepted. Lookups from Derived now stop at this
    // entry, and lookups from Base still give the first one.
    TMethodInfo* own = RegisterMethod(Derived(), "clear", [](platform::TObject&) {});
    ASSERT_NE(own, nullptr);
    EXPECT_EQ(FindRegisteredMethod(&Derived(), "Clear"), own);
    EXPECT_EQ(FindRegisteredMethod(&Base(), "Clear"), first);
}

// A lookup with a class climbs that class's ancestors and does not fall back to global routines; a
// lookup with a null class sees the global routines and no class members.
TEST(ScriptRegistry, MembersAreFoundUpTheClassChainButGlobalRoutinesOnlyWithoutClass) {
    const TMethodInfo* inherited =
        RegisterMethod(platform::TComponent::StaticClassInfo(), "RegistryTestComponentMethod",
                       [](platform::TComponent& c) { return c.Name(); });
    EXPECT_EQ(FindRegisteredMethod(&Derived(), "RegistryTestComponentMethod"), inherited);
    EXPECT_NE(FindRegisteredMethod(nullptr, "InSet"), nullptr);
    EXPECT_EQ(FindRegisteredMethod(&Derived(), "InSet"), nullptr);
    EXPECT_EQ(FindRegisteredMethod(nullptr, "RegistryTestComponentMethod"), nullptr);
}

TEST(ScriptRegistry, FirstPropertyOfANameIsFoundWhileADefaultFlagOnTheSecondWins) {
    // Each getter would yield its own number, but this test does not call them: the two properties
    // are told apart by their entry pointers.
    auto reader = [](std::int32_t n) {
        return [n](const TInstance&, TArgs, Variant& result) { result = Variant(n); };
    };
    // Unlike methods, a second property of the same name on the same class is accepted. The two
    // differ in the flag that makes a property the default one. Lookup by name stops at the first,
    // while lookup of the default property takes the flagged entry whose index count fits: 1 finds
    // the second, 2 finds nothing.
    TPropertyInfo* first = RegisterIndexedProperty(&Base(), "Cells", 1, false, reader(1), {});
    TPropertyInfo* second = RegisterIndexedProperty(&Base(), "cells", 1, true, reader(2), {});
    EXPECT_EQ(FindRegisteredProperty(&Derived(), "CELLS"), first);
    EXPECT_EQ(FindDefaultProperty(&Derived(), 1), second);
    EXPECT_EQ(FindDefaultProperty(&Derived(), 2), nullptr);
    EXPECT_TRUE(IsPropRegistered("Cells"));
}

// A duplicate differing only in case is refused, and the value registered first is the one that
// stays readable.
TEST(ScriptRegistry, ConstantsAndVariablesRefuseDuplicates) {
    TRegisteredConstInfo* constant = RegisterConst("RegistryTestConst", Variant("kept"));
    ASSERT_NE(constant, nullptr);
    EXPECT_EQ(RegisterConst("REGISTRYTESTCONST", Variant("new")), nullptr);
    Variant value;
    GetRegisteredConst("registrytestconst", value);
    EXPECT_EQ(value, Variant("kept"));
    // value still holds "kept" from the read above, so this shows that an unknown name empties the
    // caller's variant instead of leaving it alone.
    GetRegisteredConst("RegistryTestNoSuchConst", value);
    EXPECT_TRUE(platform::VarIsEmpty(value));

    auto getter = [](const TInstance&, TArgs, Variant& result) { result = Variant(1); };
    ASSERT_NE(RegisterVar("RegistryTestVar", getter, nullptr), nullptr);
    EXPECT_EQ(RegisterVar("registrytestvar", getter, nullptr), nullptr);
    EXPECT_TRUE(IsVarRegistered("REGISTRYTESTVAR"));
    // Identifiers cover variables and constants alike, so one call can tell whether a name is
    // taken by either.
    EXPECT_TRUE(IsIdentRegistered("RegistryTestVar"));
    EXPECT_TRUE(IsIdentRegistered("RegistryTestConst"));
    EXPECT_FALSE(IsIdentRegistered("RegistryTestNothing"));
}

// IsMethodRegistered answers for the name across classes, so removing one class's entry must not
// forget a name another class still uses. With Shared1 on Base and Derived, the name survives the
// first removal and goes with the second.
TEST(ScriptRegistry, RoutineNameStaysWhileAnyClassStillHasIt) {
    const TClassInfo& other = Derived();
    TMethodInfo* onBase = RegisterMethod(Base(), "Shared1", [](platform::TObject&) {});
    TMethodInfo* onOther = RegisterMethod(other, "Shared1", [](platform::TObject&) {});
    UnregisterMethod(&Base(), "Shared1", onBase);
    EXPECT_TRUE(IsMethodRegistered("shared1"));
    // Derived still has the routine, but a lookup climbs towards ancestors and does not descend,
    // so Base finds nothing.
    EXPECT_EQ(FindRegisteredMethod(&Base(), "Shared1"), nullptr);
    UnregisterMethod(&other, "Shared1", onOther);
    EXPECT_FALSE(IsMethodRegistered("Shared1"));
}

// An entry is removed when both the name and the pointer match; a mismatched pair must change
// neither the named entry nor the one pointed to.
TEST(ScriptRegistry, UnregisteringFreesOnlyTheEntryRegisteredUnderThatName) {
    TMethodInfo* a = RegisterProc(nullptr, "RegistryTestA", TMethodKind::mtProc, [] {});
    TMethodInfo* b = RegisterProc(nullptr, "RegistryTestB", TMethodKind::mtProc, [] {});
    // b belongs to RegistryTestB, so this call has no effect: a is still found under its name and
    // b is still a known entry.
    UnregisterProcedure("RegistryTestA", b);
    EXPECT_EQ(FindRegisteredMethod(nullptr, "RegistryTestA"), a);
    EXPECT_TRUE(IsMethodInfo(b));
    UnregisterProcedure("RegistryTestA", a);
    EXPECT_EQ(FindRegisteredMethod(nullptr, "RegistryTestA"), nullptr);
    // a is stale from here on and must not be dereferenced. IsMethodInfo answers false for it,
    // which lets a caller check a pointer it has kept.
    EXPECT_FALSE(IsMethodInfo(a));

    auto getter = [](const TInstance&, TArgs, Variant&) {};
    TVarInfo* x = RegisterVar("RegistryTestX", getter, nullptr);
    TVarInfo* y = RegisterVar("RegistryTestY", getter, nullptr);
    UnregisterVar("RegistryTestX", y);
    EXPECT_EQ(FindRegisteredVar("RegistryTestX"), x);
    UnregisterVar("RegistryTestX", x);
    EXPECT_FALSE(IsVarRegistered("RegistryTestX"));
    // y went through the mismatched call above and must still be known after x is gone.
    EXPECT_TRUE(IsVarInfo(y));

    TRegisteredConstInfo* c = RegisterConst("RegistryTestC", Variant(1));
    UnregisterConst("RegistryTestC", c);
    EXPECT_FALSE(IsConstRegistered("RegistryTestC"));
    EXPECT_FALSE(IsConstInfo(c));
}

TEST(ScriptRegistry, ClassesAreKnownByTheirNames) {
    // Static because the registry goes on referring to this descriptor after the test returns.
    static const TClassInfo listed("TRegistryListed", &Base(), {});
    // Building a descriptor does not register it; the class becomes known through
    // RegisterClassList below.
    EXPECT_FALSE(IsRegisteredClass(&listed));
    RegisterClassList({&listed});
    EXPECT_TRUE(IsRegisteredClass(&listed));
    EXPECT_TRUE(IsClassRegistered("tregistrylisted"));
    EXPECT_EQ(FindRegisteredClass("TREGISTRYLISTED"), &listed);
    std::size_t index = GetClassInfoIndex(&listed);
    ASSERT_NE(GetRegisteredClassInfo(index), nullptr);
    EXPECT_EQ(GetRegisteredClassInfo(index)->Class, &listed);
    // Valid indexes run from 0 to the count less one; the count itself gives null instead of
    // reading past the end.
    EXPECT_EQ(GetRegisteredClassInfo(RegisteredClassCount()), nullptr);
}

// The spellings are chosen so that a byte-wise sort would fail: capitals come before small letters
// there, giving C, A, B, whereas ignoring case gives A, B, C. The list keeps each name as it was
// registered. The three must also be neighbours, so no other constant may sort between them.
TEST(ScriptRegistry, NameListsAreSortedWithoutRegardToCase) {
    RegisterConst("registryListB", Variant(1));
    RegisterConst("RegistryListA", Variant(1));
    RegisterConst("REGISTRYLISTC", Variant(1));
    std::vector<std::string> names = GetRegisteredConstList();
    auto a = std::find(names.begin(), names.end(), "RegistryListA");
    ASSERT_NE(a, names.end());
    // Both elements after a must exist before they are read below.
    ASSERT_LE(a + 2, names.end() - 1);
    EXPECT_EQ(*(a + 1), "registryListB");
    EXPECT_EQ(*(a + 2), "REGISTRYLISTC");
}

// These routines are not registered by any test here; they have to be present before the first
// test runs.
TEST(ScriptRegistry, StartUpRegistrationsAreInPlace) {
    for (const char* name : {"InSet", "MkSet", "Chr", "CreateObject"}) {
        EXPECT_TRUE(IsMethodRegistered(name)) << name;
    }
    EXPECT_TRUE(IsMethodRegistered("LoadLibrary"));
    EXPECT_TRUE(IsMethodRegistered("FreeLibrary"));
    // Besides being present, the two differ in form: MkSet is registered with the kind
    // mtScriptProc, and InSet has a fixed count of two parameters.
    EXPECT_EQ(FindRegisteredMethod(nullptr, "MkSet")->Kind, TMethodKind::mtScriptProc);
    EXPECT_EQ(FindRegisteredMethod(nullptr, "InSet")->ParamCount(), 2);
}

// Each template turns an expression into complete source for a function Calculate that returns it,
// in the way its language does: by assigning result, by assigning to the function's name, or by
// return. The text is compared exactly, so the CR LF breaks and the lack of a final one count too.
TEST(ScriptRegistry, EvaluateTemplatesWrapTheExpressionPerLanguage) {
    struct Row {
        const char* language;
        const char* source;
    };
    const Row rows[] = {
        {"delphiscript", "function Calculate : integer;\r\nbegin\r\nresult := 1+2;\r\nend;"},
        {"VBScript", "function Calculate()\r\nCalculate = 1+2\r\nEnd Function"},
        {"JAVASCRIPT", "function Calculate()\r\n{\r\nreturn 1+2;\r\n}"},
        {"PerlScript", "sub Calculate{\r\nreturn 1+2;}"},
    };
    for (const Row& row : rows) {
        const TEvaluateTemplate* builder = FindEvaluateTemplate(row.language);
        ASSERT_NE(builder, nullptr) << row.language;
        EXPECT_EQ((*builder)("1+2"), row.source);
    }
    // A language without a template gives a null pointer, which callers must check before calling
    // through it.
    EXPECT_EQ(FindEvaluateTemplate("Cobol"), nullptr);
}

// An event type can be looked up by its C++ function type or by its name without regard to case,
// and both ways lead to the same entry.
TEST(ScriptRegistry, EventTypeRegisteredAgainReplacesItsSignature) {
    using First = std::function<void(platform::TObject*, std::int32_t)>;
    RegisterEventType<First>("TRegistryTestEvent");
    const TEventInfo* info = FindEventType(std::type_index(typeid(First)));
    ASSERT_NE(info, nullptr);
    // Both arguments count, the TObject* one included; the hidden self of a method pointer is
    // reported apart, through HasSelf.
    EXPECT_EQ(info->Method.ParamCount(), 2);
    EXPECT_TRUE(info->Method.HasSelf);
    EXPECT_EQ(FindEventType("tregistrytestevent"), info);

    // Same C++ type, new name: the lookup by type must now report the later name.
    RegisterEventType<First>("TRegistryTestEvent2");
    EXPECT_EQ(FindEventType(std::type_index(typeid(First)))->TypeName, "TRegistryTestEvent2");
}

TEST(ScriptRegistry, DescriptorsFollowTheSignature) {
    // One parameter of each sort whose descriptor is worked out differently: integer, float,
    // string, variant, reference, open array and character pointer.
    TMethodInfo* method = RegisterProc(
        nullptr, "RegistryDescribed", TMethodKind::mtProc,
        [](std::int32_t, double, std::string, platform::Variant&, std::uint8_t&,
           std::span<const std::int32_t>, const char*) { return true; },
        TCallConv::cStdCall);
    ASSERT_NE(method, nullptr);
    ASSERT_EQ(method->ParamCount(), 7);
    const std::vector<TParamRec>& p = method->Params;
    EXPECT_EQ(p[0].PSize, 4);
    EXPECT_EQ(p[0].UseRegister, 1);
    EXPECT_EQ(p[0].Flags, 0);
    EXPECT_EQ(p[1].PSize, 8);
    EXPECT_EQ(p[1].UseRegister, 0);
    EXPECT_EQ(p[2].Row, TConvertRow::AnsiString);
    EXPECT_EQ(p[2].UseRegister, 1);
    EXPECT_EQ(p[3].Flags, 1);  // a Variant travels by address
    EXPECT_EQ(p[4].Flags, 1);  // var
    EXPECT_EQ(p[5].Row, TConvertRow::OpenArray);
    EXPECT_EQ(p[5].Flags, 0);
    // The type code of an open array is made from the row of its elements, here 32-bit signed
    // integers, and lies at or above kFirstOpenArrayType.
    EXPECT_EQ(p[5].TypeCode, MakeOpenArrayType(TConvertRow::Signed32));
    EXPECT_GE(p[5].TypeCode, kFirstOpenArrayType);
    EXPECT_EQ(p[6].TypeCode, PCharTypeInfo);
    // One term for each of the seven parameters, 60 bytes in all.
    EXPECT_EQ(method->StackSize, 4 + 8 + 16 + 16 + 4 + 8 + 4);
    ASSERT_TRUE(method->Result.has_value());
    EXPECT_EQ(method->Result->Row, TConvertRow::Boolean);
    EXPECT_EQ(method->CallConv, TCallConv::cStdCall);

    // Growing from 7 to 9 adds blank descriptors, whose size is 0, and keeps those already there.
    // The count is put back afterwards because the method stays registered.
    method->SetParamCount(9);
    EXPECT_EQ(method->Params[8].PSize, 0);
    EXPECT_EQ(method->Params[0].PSize, 4);
    method->SetParamCount(7);

    // A constructor's code takes the class to create where a method takes an object. Its body is
    // not run here; the test needs its signature, which yields a result of row Class.
    TMethodInfo* constructor =
        RegisterProc(&Base(), "Create", TMethodKind::mtConstructor,
                     [](const TClassInfo&) -> platform::TComponent* { return nullptr; });
    ASSERT_TRUE(constructor->Result.has_value());
    EXPECT_EQ(constructor->Result->Row, TConvertRow::Class);
    // Derived registers no constructor, so the search climbs to the one on Base.
    EXPECT_EQ(FindConstructor(Derived()), constructor);
}

TEST(ScriptRegistry, CodeThatDoesNotFitItsKindIsRefused) {
    // The kind fixes what the code must accept: mtMethod on a class is refused when the first
    // parameter is an integer and not an object, and a global mtProc is refused when it takes a
    // component by reference.
    EXPECT_THROW(RegisterProc(&Base(), "Misfit", TMethodKind::mtMethod, [](std::int32_t) {}),
                 std::logic_error);
    EXPECT_THROW(RegisterProc(nullptr, "Misfit", TMethodKind::mtProc, [](platform::TComponent&) {}),
                 std::logic_error);
    // The exception must come before anything is stored, so that the name stays free.
    EXPECT_FALSE(IsMethodRegistered("Misfit"));
}

TEST(ScriptRegistry, TypedAccessorsConvertByTheValuesRow) {
    platform::TComponent component(nullptr);
    TPropertyReader read = ReadVia<platform::TComponent>(&platform::TComponent::Tag);
    TPropertyWriter write = WriteVia<platform::TComponent>(&platform::TComponent::SetTag);
    // In OLE a True is stored as -1, yet the integer tag must end up as 1.
    Variant value[] = {Variant(true)};
    write(TInstance::Of(&component), value);
    EXPECT_EQ(component.Tag(), 1);  // the normalised integer
    Variant result;
    read(TInstance::Of(&component), {}, result);
    EXPECT_EQ(result, Variant(1));

    TPropertyReader name =
        ReadVia<platform::TComponent>([](const platform::TComponent& c) { return c.Name() + "!"; });
    name(TInstance::Of(&component), {}, result);
    // The component has no name, so the getter gives just "!", and it comes back as an OLE string.
    EXPECT_EQ(result, Variant::FromOleStr("!"));
    // A class reference carries no object to read from, so the typed reader throws instead of
    // calling Tag.
    EXPECT_THROW(read(TInstance::ClassReference(Base()), {}, result), platform::EInvalidCast);
}

// Supplies a runner class to register routines on. No object of it is created; the registry works
// from its StaticClassInfo alone.
class BaseRunner : public TScriptRunner {
public:
    using TScriptRunner::TScriptRunner;
    static const TClassInfo& StaticClassInfo() {
        static const TClassInfo info("TRegistryBaseRunner", &TScriptRunner::StaticClassInfo(), {});
        return info;
    }
    bool ParseScript(const std::string&) override { return true; }
    void GetVarList(std::vector<std::string>&) override {}
};

TEST(ScriptRegistry, RunnerRoutinesAreFoundForDescendantRunnersOnly) {
    // A bare descriptor with no C++ class behind it is enough, since the lookup follows parent
    // links.
    static const TClassInfo derived("TRegistryDerivedRunner", &BaseRunner::StaticClassInfo(), {});
    TMethodInfo* routine = RegisterRunnerProc(BaseRunner::StaticClassInfo(), "RunnerOnly",
                                              [](std::int32_t x) { return x + 1; });
    EXPECT_EQ(FindRunnerMember(&derived, "RUNNERONLY"), routine);
    // A runner routine is kept apart from the global ones although its name counts as registered.
    EXPECT_EQ(FindRegisteredMethod(nullptr, "RunnerOnly"), nullptr);
    EXPECT_TRUE(IsMethodRegistered("RunnerOnly"));
    // No RegisterClassList call was made for this class; registering a routine on it is what made
    // it known.
    EXPECT_TRUE(IsClassRegistered("TRegistryBaseRunner"));
}

}  // namespace
}  // namespace koralind::script
