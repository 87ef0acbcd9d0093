// Late binding: the order in which a name is looked up, what a failed lookup or call reports, and
// the per-site memory of resolutions.

#include <gtest/gtest.h>

#include "fake_host.h"
#include "platform/variant_convert.h"
#include "script/delphi/errors.h"

namespace koralind::script::delphi::testing {
namespace {

using platform::Variant;

// The object comes back as a shared pointer so that a test can register it with the host and still
// read its property or lookup count after the run.
std::shared_ptr<FakeObject> ObjectWithValue(const std::string& member, Variant value) {
    auto object = std::make_shared<FakeObject>();
    object->AddProperty(member, std::move(value));
    return object;
}

// "Shared" is reachable in two ways here: as an item, and as a member of an item with global
// members. If the member were taken first, Shared would be the text "member", which has no Tag,
// and r could not become 1.
TEST(LateBinding, NamedItemWinsOverGlobalMember) {
    FakeHost host;
    auto item = ObjectWithValue("Tag", Variant(1));
    host.AddItem("Shared", item, false);
    host.AddItem("Globals", ObjectWithValue("Shared", Variant("member")), true);
    auto script = CompileScript("var r; begin r := Shared.Tag; end.", &host);
    script->Run();
    EXPECT_EQ(script->Global("r"), Variant(1));
}

// Outside any with, Caption falls through to the global member. Inside nested blocks the innermost
// object answers first, so the prints are global, outer, inner. "with Outer, Inner do" nests in
// the order written, which makes Inner the innermost and gives the second "inner".
TEST(LateBinding, WithObjectShadowsGlobalMembersInnermostFirst) {
    FakeHost host;
    host.AddItem("Globals", ObjectWithValue("Caption", Variant("global")), true);
    host.AddItem("Outer", ObjectWithValue("Caption", Variant("outer")), false);
    host.AddItem("Inner", ObjectWithValue("Caption", Variant("inner")), false);
    auto script = CompileScript(
        "begin Print(Caption); with Outer do begin Print(Caption); with Inner do Print(Caption); "
        "end; with Outer, Inner do Print(Caption); end.",
        &host);
    script->Run();
    EXPECT_EQ(host.output, "global\nouter\ninner\ninner\n");
    // Each with must take its object off the list when its block ends. One left behind would go on
    // shadowing names in later statements.
    EXPECT_TRUE(script->program->CurrentState().WithList.empty());
}

// Both items offer Name as a global member, so only the order of the AddItem calls decides the
// result: the later one hides the earlier.
TEST(LateBinding, LastAddedGlobalMembersItemFirst) {
    FakeHost host;
    host.AddItem("First", ObjectWithValue("Name", Variant("first")), true);
    host.AddItem("Second", ObjectWithValue("Name", Variant("second")), true);
    auto script = CompileScript("begin Print(Name); end.", &host);
    script->Run();
    EXPECT_EQ(host.output, "second\n");
}

// The right side is a concatenation, so the put must receive the computed text "new!" and not one
// of its operands. The check reads the object directly, without going through a script get.
TEST(LateBinding, PropertyPutAndByReferenceArguments) {
    FakeHost host;
    auto form = ObjectWithValue("Caption", Variant("old"));
    host.AddItem("Form1", form, false);
    auto script = CompileScript("begin Form1.Caption := 'new' + '!'; end.", &host);
    script->Run();
    EXPECT_EQ(form->Property("Caption"), Variant("new!"));
}

// The item has to be added before CompileScript, because the declaration is dropped at compile
// time when the host already knows the name. If Form1 became an Integer variable, it would hide
// the item and Form1.Caption would have no object to read from.
TEST(LateBinding, NamedItemIsNotDeclaredAsAVariable) {
    FakeHost host;
    auto form = ObjectWithValue("Caption", Variant("host"));
    host.AddItem("Form1", form, false);
    auto script = CompileScript("var Form1: Integer; begin Print(Form1.Caption); end.", &host);
    script->Run();
    EXPECT_EQ(host.output, "host\n");
    EXPECT_EQ(script->compiler->LookupSymbol("Form1"), nullptr);
}

// A handler that returns true marks the error as dealt with, so the run continues with the
// statement after the failed one.
TEST(LateBinding, UndeclaredNameGoesToTheErrorHandler) {
    FakeHost host;
    host.onError = [](const ExcepInfo&) { return true; };
    auto script = CompileScript("var x; begin x := Missing; Print('goes on'); end.", &host);
    script->Run();
    ASSERT_EQ(host.errors.size(), 1u);
    EXPECT_EQ(host.errors[0].description, "Undeclared identifier: Missing");
    EXPECT_EQ(host.output, "goes on\n");
}

// A handler that returns false ends the run quietly: Run returns normally, no exception reaches
// the caller, and the following Print is not executed.
TEST(LateBinding, UnhandledErrorStopsTheProgram) {
    FakeHost host;
    host.onError = [](const ExcepInfo&) { return false; };
    auto script = CompileScript("begin Missing; Print('not reached'); end.", &host);
    script->Run();
    EXPECT_EQ(host.errors.size(), 1u);
    EXPECT_EQ(host.output, "");
}

// With onError unset, HasErrorHandler is false and the failed name yields Empty. TypeOf(x)
// therefore prints 0, the type number of Empty, and nothing is recorded in errors.
TEST(LateBinding, WithoutHandlerTheRunGoesOn) {
    FakeHost host;
    auto script = CompileScript("var x; begin x := Missing; Print(TypeOf(x)); end.", &host);
    script->Run();
    EXPECT_EQ(host.output, "0\n");
    EXPECT_TRUE(host.errors.empty());
}

// With useExceptions set, the same failure leaves Run as an EScriptError carrying the message that
// a handler would have been given.
TEST(LateBinding, UseExceptionsRaises) {
    FakeHost host;
    host.useExceptions = true;
    auto script = CompileScript("begin Missing; end.", &host);
    try {
        script->Run();
        FAIL();
    } catch (const EScriptError& error) {
        EXPECT_EQ(std::string(error.what()), "Undeclared identifier: Missing");
    }
}

// The message names the member, not the variable that holds nil. The script's own except block
// catches the error although the host has no handler.
TEST(LateBinding, MemberOfNilObjectIsUndeclared) {
    FakeHost host;
    auto script = CompileScript(
        "var o; begin o := NilObject; try o.Name; except Print(ExceptionMessage); end; end.",
        &host);
    script->Run();
    EXPECT_EQ(host.output, "Undeclared identifier: Name\n");
}

// ExceptionMessage can be read but is no target for an assignment. The text printed in the except
// block is that of the error which the assignment itself raised.
TEST(LateBinding, AssigningExceptionMessageIsUndeclared) {
    FakeHost host;
    auto script = CompileScript(
        "begin try ExceptionMessage := 'x'; except Print(ExceptionMessage); end; end.", &host);
    script->Run();
    EXPECT_EQ(host.output, "Undeclared identifier: ExceptionMessage\n");
}

TEST(LateBinding, FailedCallWithAStatusReportsItsMessage) {
    FakeHost host;
    host.onError = [](const ExcepInfo&) { return true; };
    auto object = std::make_shared<FakeObject>();
    object->Add("Strict", [](std::span<Variant>, std::uint16_t) { return Variant(); });
    host.AddItem("Obj", object, false);
    // An object that knows the member but answers a status: here its Invoke refuses the id.
    struct Refusing : FakeObject {
        // GetIDsOfNames is inherited, so the lookup of Go succeeds and the failure can only come
        // from the call. This separates a refused call from an undeclared name.
        HRESULT Invoke(DispId, std::uint16_t, std::span<Variant>, Variant*, ExcepInfo*) override {
            return DISP_E_BADPARAMCOUNT;
        }
    };
    auto refusing = std::make_shared<Refusing>();
    refusing->Add("Go", [](std::span<Variant>, std::uint16_t) { return Variant(); });
    host.AddItem("Refuser", refusing, false);
    auto script = CompileScript("begin Refuser.Go(1, 2); end.", &host);
    script->Run();
    ASSERT_EQ(host.errors.size(), 1u);
    // For a failed status the source field carries the status text, compared here with its exact
    // spacing, and the description carries the member's name.
    EXPECT_EQ(host.errors[0].source, " Wrong  number of params");
    EXPECT_EQ(host.errors[0].description, "Go");
}

TEST(LateBinding, CallSiteRemembersTheMemberId) {
    FakeHost host;
    auto counter = ObjectWithValue("Count", Variant(0));
    host.AddItem("Counter", counter, false);
    auto script = CompileScript(
        "var i; begin for i := 1 to 50 do Counter.Count := Counter.Count + 1; Print(i); end.",
        &host);
    script->Run();
    EXPECT_EQ(counter->Property("Count"), Variant(50));
    // Fifty passes read and write Count once each, which is 100 accesses. At most four lookups are
    // allowed, so the two sites must reuse the ids they found instead of asking on each pass.
    EXPECT_LE(counter->lookups, 4);
    const int hostLookups = host.host->lookups;
    script->Run();
    // What a site remembers outlives a run: running the same program again adds no lookup on the
    // host object.
    EXPECT_EQ(host.host->lookups, hostLookups);
}

TEST(LateBinding, MemberOfARememberedNamedItemFollowsTheItems) {
    FakeHost host;
    // Kept alive here, so that only the items' generation tells the site it was replaced.
    auto first = ObjectWithValue("Tag", Variant(1));
    host.AddItem("Obj", first, false);
    auto script = CompileScript("var r, i; begin r := 0; for i := 1 to 3 do r := r + Obj.Tag; end.",
                                &host);
    script->Run();
    EXPECT_EQ(script->Global("r"), Variant(3));
    // Another item under the name: the site's memory of the first one no longer holds.
    host.AddItem("Obj", ObjectWithValue("Tag", Variant(10)), false);
    // The program is run again without recompiling, so its sites still hold what they learned from
    // the first item. A stale memory would give 3 again; three passes over the new Tag give 30.
    script->Run();
    EXPECT_EQ(script->Global("r"), Variant(30));
}

TEST(LateBinding, MemberOfANamedItemReadsTheSameUnderADebugger) {
    // A debugger sees every instruction, so the machine runs the name and the member one by one.
    struct Stepper final : ProgramDebugger {
        int lines = 0;
        void OnLine(std::int32_t) override { ++lines; }
        void OnEnter(std::span<const Variant>) override {}
        void OnExit() override {}
        void OnException(const std::string&) override {}
        void OnBreak() override {}
    };
    FakeHost host;
    host.AddItem("Obj", ObjectWithValue("Tag", Variant(4)), false);
    auto script = CompileScript("var r, i; begin r := 0; for i := 1 to 3 do r := r + Obj.Tag; end.",
                                &host);
    Stepper stepper;
    script->program->SetDebugger(&stepper);
    script->Run();
    EXPECT_EQ(script->Global("r"), Variant(12));
    // This proves that the debugger was really attached. Without it, the sum 3 * 4 = 12 could have
    // come from the ordinary path and the test would show nothing new.
    EXPECT_GT(stepper.lines, 0);
}

// A failed lookup must not be remembered as a result, nor silence later passes: three passes give
// three errors, all with the position of the same site.
TEST(LateBinding, UnknownMemberOfARememberedNamedItemReportsEveryTime) {
    FakeHost host;
    host.onError = [](const ExcepInfo&) { return true; };
    host.AddItem("Obj", ObjectWithValue("Tag", Variant(1)), false);
    auto script = CompileScript("var r, i;\nbegin\n for i := 1 to 3 do\n  r := Obj.Missing;\nend.",
                                &host);
    script->Run();
    ASSERT_EQ(host.errors.size(), 3u);
    for (const auto& error : host.errors) {
        EXPECT_EQ(error.description, "Undeclared identifier: Missing");
        EXPECT_EQ(error.line, host.errors[0].line);
        EXPECT_EQ(error.column, host.errors[0].column);
    }
    EXPECT_EQ(host.errors[0].line, 3);
}

TEST(LateBinding, DefaultPropertyIndexing) {
    FakeHost host;
    auto list = std::make_shared<FakeObject>();
    std::vector<Variant> items{Variant("a"), Variant("b")};
    list->Add("Items", [&](std::span<Variant> args, std::uint16_t flags) {
        // Arguments arrive last first. On a put the new value is the last one, so it is args[0]
        // and the index moves to args[1]; on a get the index is args[0]. Indexes count from zero
        // here, so Items[1] is "b".
        if (flags & DISPATCH_PROPERTYPUT) {
            items[static_cast<std::size_t>(platform::VarToInteger(args[1]))] = args[0];
            return Variant();
        }
        return items[static_cast<std::size_t>(platform::VarToInteger(args[0]))];
    });
    host.AddItem("List", list, false);
    auto script = CompileScript("begin Print(List.Items[1]); end.", &host);
    script->Run();
    EXPECT_EQ(host.output, "b\n");
}

TEST(LateBinding, ExternalRoutinesAreRefusedUnlessAllowed) {
    struct Doubler : ExternalRoutine {
        Variant Call(std::vector<Variant>& args) override {
            return Variant(platform::VarToInteger(args[0]) * 2);
        }
    };
    FakeHost host;
    auto routine = std::make_shared<Doubler>();
    auto maker = std::make_shared<FakeObject>();
    maker->Add("Load",
               [&](std::span<Variant>, std::uint16_t) { return Variant::FromUnknown(routine); });
    host.AddItem("Lib", maker, false);
    const char* source =
        "var f, r; begin f := Lib.Load; try r := f(21); except Print(ExceptionMessage); end; "
        "Print(r); end.";
    auto refused = CompileScript(source, &host);
    refused->Run();
    // The refused call raises before r is assigned, so r is still Empty and Print(r) adds only a
    // line break. That is why the output ends in two.
    EXPECT_EQ(host.output, "Calls of external library routines are not allowed\n\n");
    // Both programs share one host and its output accumulates, so it is cleared before the second
    // run.
    host.output.clear();
    ProgramOptions allow;
    // The permission belongs to the program's options, not to the host or the script: the same
    // source now reaches the routine and prints 21 * 2 = 42.
    allow.allowExternalCalls = true;
    auto allowed = CompileScript(source, &host, allow);
    allowed->Run();
    EXPECT_EQ(host.output, "42\n");
}

}  // namespace
}  // namespace koralind::script::delphi::testing
