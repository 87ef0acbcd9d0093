// Call sites: a name resolved once, and resolved again whenever what it stood for may have
// changed.

#include "script/dispatch_call_site.h"

#include <gtest/gtest.h>

#include <array>
#include <functional>
#include <latch>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "fake_classes.h"
#include "platform/variant_convert.h"
#include "script/object_bridge.h"
#include "script/registry.h"

namespace koralind::script {
namespace {

using platform::Variant;
using testing::TFakeItems;
using testing::TFakeShape;
using testing::TFakeSquare;

class DispatchCallSite : public ::testing::Test {
protected:
    void SetUp() override { testing::RegisterFakeBindings(); }

    static Variant Read(TDispatchCallSite& site, const IDispatchRef& object) {
        Variant result;
        EXPECT_EQ(site.Invoke(object, DISPATCH_METHOD | DISPATCH_PROPERTYGET, {}, &result, nullptr),
                  S_OK)
            << site.Name();
        return result;
    }
};

// A class of its own per test, so that what a test registers on it reaches no other test.
#define KORALIND_PROBE_CLASS(Name)                                                        \
    static const platform::TClassInfo Name##Info(#Name, &TFakeShape::StaticClassInfo(), {}); \
    struct Name : TFakeShape {                                                            \
        using TFakeShape::TFakeShape;                                                     \
        const platform::TClassInfo& ClassInfo() const override { return Name##Info; }     \
    }

TEST_F(DispatchCallSite, ObjectsOfDifferentClassesAtOneSiteEachReachTheirOwnMember) {
    KORALIND_PROBE_CLASS(TSiteProbe);
    RegisterMethod(TSiteProbeInfo, "Width", [](TFakeShape&) { return std::string("method"); });
    TFakeShape shape(nullptr);
    shape.SetWidth(7);
    TSiteProbe probe(nullptr);
    TFakeItems items;
    TDispatchCallSite site("Width");
    // The published property, the registered method of the subclass, then no such member.
    EXPECT_EQ(Read(site, GetObjectDispatch(&shape)), Variant(7));
    EXPECT_EQ(Read(site, GetObjectDispatch(&probe)), Variant::FromOleStr("method"));
    EXPECT_EQ(Read(site, GetObjectDispatch(&shape)), Variant(7));
    Variant none;
    EXPECT_EQ(site.Invoke(GetObjectDispatch(&items), DISPATCH_PROPERTYGET, {}, &none, nullptr),
              DISP_E_UNKNOWNNAME);
    EXPECT_EQ(site.Resolve(GetObjectDispatch(&items)), DISPID_UNKNOWN);

    // One class, many objects: each call reaches its own object.
    TDispatchCallSite area("Area");
    TFakeSquare small(nullptr);
    TFakeSquare large(nullptr);
    large.side = 5;
    EXPECT_EQ(Read(area, GetObjectDispatch(&small)), Variant(9));
    EXPECT_EQ(Read(area, GetObjectDispatch(&large)), Variant(25));
}

TEST_F(DispatchCallSite, RegistrationsAfterTheFirstCallAreSeen) {
    KORALIND_PROBE_CLASS(TLateProbe);
    TLateProbe object(nullptr);
    object.SetCaption("published");
    IDispatchRef dispatch = GetObjectDispatch(&object);
    TDispatchCallSite caption("Caption");
    EXPECT_EQ(Read(caption, dispatch), Variant::FromOleStr("published"));
    // A registered method comes before a published property of its name: the old entry is still
    // registered, yet the site must go to the new one.
    RegisterMethod(TLateProbeInfo, "Caption", [](TFakeShape&) { return std::string("method"); });
    EXPECT_EQ(Read(caption, dispatch), Variant::FromOleStr("method"));

    // A global routine that was unknown at the site's first call, then one put in its place.
    TDispatchCallSite late("SiteLateRoutine");
    EXPECT_EQ(late.Resolve(NullWrapper()), DISPID_UNKNOWN);
    TMethodInfo* first =
        RegisterProc(nullptr, "SiteLateRoutine", TMethodKind::mtProc, [] { return 1; });
    EXPECT_EQ(Read(late, NullWrapper()), Variant(1));
    UnregisterProcedure("SiteLateRoutine", first);
    Variant gone;
    EXPECT_EQ(late.Invoke(NullWrapper(), DISPATCH_METHOD, {}, &gone, nullptr), DISP_E_UNKNOWNNAME);
    TMethodInfo* second =
        RegisterProc(nullptr, "SiteLateRoutine", TMethodKind::mtProc, [] { return 2; });
    EXPECT_EQ(Read(late, NullWrapper()), Variant(2));
    UnregisterProcedure("SiteLateRoutine", second);
}

TEST_F(DispatchCallSite, ComponentNamesFollowTheirOwner) {
    auto makeForm = [](const std::string& buttonCaption) {
        auto form = std::make_unique<TFakeShape>(nullptr);
        auto* spacer = new TFakeShape(form.get());
        spacer->SetName("Spacer");
        auto* button = new TFakeShape(form.get());
        button->SetName("Button1");
        button->SetCaption(buttonCaption);
        return form;
    };
    std::unique_ptr<TFakeShape> first = makeForm("first");
    std::unique_ptr<TFakeShape> second = makeForm("second");
    delete second->FindComponent("Spacer");  // the button sits at another index there
    TDispatchCallSite button("Button1");
    EXPECT_EQ(VarToObject(Read(button, GetObjectDispatch(first.get()))),
              first->FindComponent("Button1"));
    EXPECT_EQ(VarToObject(Read(button, GetObjectDispatch(second.get()))),
              second->FindComponent("Button1"));

    // Names that components take after the site's first use: a name nothing had, then a
    // registered method's name, which the component hides while it has it.
    IDispatchRef form = GetObjectDispatch(first.get());
    TDispatchCallSite later("Later");
    TDispatchCallSite describe("Describe");
    EXPECT_EQ(later.Resolve(form), DISPID_UNKNOWN);
    EXPECT_EQ(Read(describe, form), Variant::FromOleStr("shape"));
    platform::TComponent* spacer = first->FindComponent("Spacer");
    spacer->SetName("Later");
    EXPECT_EQ(VarToObject(Read(later, form)), spacer);
    spacer->SetName("Describe");
    EXPECT_EQ(VarToObject(Read(describe, form)), spacer);
    EXPECT_EQ(later.Resolve(form), DISPID_UNKNOWN);
    delete spacer;
    EXPECT_EQ(Read(describe, form), Variant::FromOleStr("shape"));
}

TEST_F(DispatchCallSite, AComponentOfAnotherObjectOfTheClassComesBeforeTheKeptMember) {
    TFakeShape plain(nullptr);
    plain.SetCaption("published");
    TFakeShape owner(nullptr);
    auto* child = new TFakeShape(&owner);
    child->SetName("Caption");
    TDispatchCallSite caption("Caption");
    EXPECT_EQ(Read(caption, GetObjectDispatch(&plain)), Variant::FromOleStr("published"));
    EXPECT_EQ(VarToObject(Read(caption, GetObjectDispatch(&owner))), child);
    EXPECT_EQ(Read(caption, GetObjectDispatch(&plain)), Variant::FromOleStr("published"));
}

TEST_F(DispatchCallSite, InvokeResolvedGoesWhereTheLastResolveFound) {
    TFakeSquare small(nullptr);
    TFakeSquare large(nullptr);
    large.side = 5;
    TFakeItems items;
    TDispatchCallSite area("Area");
    struct Case {
        IDispatchRef object;
        HRESULT answer;
        Variant value;
    };
    const Case cases[] = {
        {GetObjectDispatch(&small), S_OK, Variant(9)},
        {GetObjectDispatch(&large), S_OK, Variant(25)},
        {GetObjectDispatch(&items), DISP_E_UNKNOWNNAME, Variant()},
        {GetObjectDispatch(&small), S_OK, Variant(9)},
    };
    for (const Case& c : cases) {
        area.Resolve(c.object);
        Variant result;
        EXPECT_EQ(area.InvokeResolved(c.object, DISPATCH_PROPERTYGET, {}, &result, nullptr),
                  c.answer);
        EXPECT_EQ(result, c.value);
    }
}

// A site keeps the object its wrapper stood for when the name was resolved: whatever the wrapper
// stands for later (another object, an object of another class, nothing, the thread's current
// object) is what the next use reaches.
TEST_F(DispatchCallSite, AWrapperThatStandsForAnotherObjectIsFollowed) {
    TFakeSquare small(nullptr);
    TFakeSquare large(nullptr);
    large.side = 5;
    TFakeItems items;
    TQXCompWrapperRef wrapper = MakeWrapper(TInstance::Of(&small));
    const IDispatchRef dispatch = wrapper;
    TDispatchCallSite area("Area");
    EXPECT_EQ(Read(area, dispatch), Variant(9));
    struct Case {
        const char* what;
        std::function<void()> change;
        HRESULT answer;
        Variant value;
    };
    auto freed = std::make_unique<TFakeSquare>(nullptr);
    freed->side = 2;
    const Case cases[] = {
        {"rebound, same class", [&] { wrapper->SetWrappObject(TInstance::Of(&large)); }, S_OK,
         Variant(25)},
        {"rebound, other class", [&] { wrapper->SetWrappObject(TInstance::Of(&items)); },
         DISP_E_UNKNOWNNAME, Variant()},
        {"rebound back", [&] { wrapper->SetWrappObject(TInstance::Of(freed.get())); }, S_OK,
         Variant(4)},
        {"object freed", [&] { freed.reset(); }, DISP_E_UNKNOWNNAME, Variant()},
        {"rebound after the free", [&] { wrapper->SetWrappObject(TInstance::Of(&small)); }, S_OK,
         Variant(9)},
        {"made shared", [&] {
             wrapper->SetShared();
             SetCurrentObject(&large);
         }, S_OK, Variant(25)},
    };
    for (const Case& c : cases) {
        c.change();
        // Twice: the first use may resolve anew, the second goes by what it kept.
        for (int use = 0; use < 2; ++use) {
            Variant result;
            EXPECT_EQ(area.Invoke(dispatch, DISPATCH_PROPERTYGET, {}, &result, nullptr), c.answer)
                << c.what;
            EXPECT_EQ(result, c.value) << c.what;
            result.Clear();
            if (area.Resolve(dispatch) == DISPID_UNKNOWN) continue;
            EXPECT_EQ(area.InvokeResolved(dispatch, DISPATCH_PROPERTYGET, {}, &result, nullptr),
                      S_OK)
                << c.what;
            EXPECT_EQ(result, c.value) << c.what;
        }
    }
    SetCurrentObject(nullptr);
}

// A dispatch object of another kind, counting the names it is asked for.
class CountingObject : public IDispatch {
public:
    HRESULT GetIDsOfNames(std::span<const std::string> names, std::span<DispId> ids) override {
        ++asked;
        ids[0] = names[0] == "Known" ? 7 : DISPID_UNKNOWN;
        return ids[0] == DISPID_UNKNOWN ? DISP_E_UNKNOWNNAME : S_OK;
    }
    HRESULT Invoke(DispId id, std::uint16_t, std::span<Variant>, Variant* result,
                   ExcepInfo*) override {
        if (result != nullptr) *result = Variant(id * 10 + tag);
        return S_OK;
    }
    int asked = 0;
    int tag = 0;
};

TEST_F(DispatchCallSite, OtherObjectsAreAskedOncePerObjectForANameTheyKnow) {
    auto first = std::make_shared<CountingObject>();
    auto second = std::make_shared<CountingObject>();
    second->tag = 1;
    TDispatchCallSite known("Known");
    EXPECT_EQ(Read(known, first), Variant(70));
    EXPECT_EQ(Read(known, first), Variant(70));
    EXPECT_EQ(first->asked, 1);
    EXPECT_EQ(Read(known, second), Variant(71));
    EXPECT_EQ(second->asked, 1);

    // An object that did not know a name may learn it: it is asked every time.
    TDispatchCallSite unknown("Unknown");
    EXPECT_EQ(unknown.Resolve(first), DISPID_UNKNOWN);
    EXPECT_EQ(unknown.Resolve(first), DISPID_UNKNOWN);
    EXPECT_EQ(first->asked, 3);

    // A site that keeps nothing of such objects asks on every use.
    TDispatchCallSite everyTime("Known", TDispatchCallSite::OtherObjects::AskEveryTime);
    EXPECT_EQ(Read(everyTime, first), Variant(70));
    EXPECT_EQ(Read(everyTime, first), Variant(70));
    EXPECT_EQ(first->asked, 5);
}

TEST_F(DispatchCallSite, ThreadsCallThroughOneWrapperEachWithItsOwnSite) {
    KORALIND_PROBE_CLASS(TThreadProbe);
    RegisterMethod(TThreadProbeInfo, "Double", [](TFakeShape&, std::int32_t& value) { value *= 2; });
    RegisterMethod(TThreadProbeInfo, "Area", [](TFakeShape&) { return std::int32_t{16}; });
    TThreadProbe object(nullptr);
    object.SetCaption("probe");
    IDispatchRef dispatch = GetObjectDispatch(&object);
    constexpr int kThreads = 4;
    constexpr int kCalls = 2000;
    std::latch start(kThreads);
    std::array<int, kThreads> wrong{};
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([&, t] {
            TDispatchCallSite area("Area");
            TDispatchCallSite caption("Caption");
            TDispatchCallSite twice("Double");
            start.arrive_and_wait();
            for (int k = 0; k < kCalls; ++k) {
                Variant value;
                if (Failed(area.Invoke(dispatch, DISPATCH_METHOD, {}, &value, nullptr)) ||
                    value != Variant(16)) {
                    ++wrong[t];
                }
                if (Failed(caption.Invoke(dispatch, DISPATCH_PROPERTYGET, {}, &value, nullptr)) ||
                    value != Variant::FromOleStr("probe")) {
                    ++wrong[t];
                }
                // A var parameter written back into this thread's own Variant.
                Variant by(k);
                Variant ref = Variant::ByRef(&by);
                if (Failed(twice.Invoke(dispatch, DISPATCH_METHOD, std::span<Variant>(&ref, 1),
                                       &value, nullptr)) ||
                    by != Variant(k * 2)) {
                    ++wrong[t];
                }
            }
        });
    }
    for (std::thread& thread : threads) thread.join();
    for (int t = 0; t < kThreads; ++t) EXPECT_EQ(wrong[t], 0) << "thread " << t;
}

}  // namespace
}  // namespace koralind::script
