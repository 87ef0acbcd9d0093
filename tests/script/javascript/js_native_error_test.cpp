// A failed native call raises a JavaScript Error inside the script, as the platform's JavaScript
// did: the script may catch it (with number and description), finally blocks run, and only an
// Error that leaves the script reaches the site, once, with its line and the object's details.
// Also: an indexed property that is not the default one is read by calling it with its index.

#include <gtest/gtest.h>

#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

#include "js_engine_fixture.h"
#include "platform/variant_convert.h"

namespace koralind::script::javascript::testing {
namespace {

using platform::Variant;

// A script sees the code as a signed 32-bit number: 0x80040001 is 2147745793, less 4294967296
// gives the -2147221503 expected in the first case below.
constexpr HRESULT kKeyNotFound = static_cast<HRESULT>(0x80040001u);

// A bridged table: FindKey fails with the object's own exception details, Fail fails with a
// bare code, Back runs the script's function inner (passing its failure on), Items is an indexed
// property that is not the default one, Count a plain one.
class Table : public IDispatch, public IDispatchMemberKind {
public:
    // The ids follow the order of kNames in GetIDsOfNames, which answers index plus one: "Items"
    // at index 3 becomes 4, kItems. A new member has to go at the same place in both lists, and
    // the loop bound of 5 has to grow with them.
    enum : DispId { kFindKey = 1, kFail, kBack, kItems, kCount };

    HRESULT GetIDsOfNames(std::span<const std::string> names, std::span<DispId> ids) override {
        static const char* const kNames[] = {"FindKey", "Fail", "Back", "Items", "Count"};
        for (DispId i = 0; i < 5; ++i) {
            if (platform::SameText(names[0], kNames[i])) {
                ids[0] = i + 1;
                return S_OK;
            }
        }
        ids[0] = DISPID_UNKNOWN;
        return DISP_E_UNKNOWNNAME;
    }

    HRESULT Invoke(DispId id, std::uint16_t flags, std::span<Variant> args, Variant* result,
                   ExcepInfo* info) override {
        switch (id) {
            case kFindKey:
                // The details are optional for the caller, but the failure is not:
                // DISP_E_EXCEPTION is returned whether or not they could be filled in.
                if (info != nullptr) {
                    info->bstrSource = "EDatabaseError";
                    info->bstrDescription = "Key not found";
                    info->scode = kKeyNotFound;
                }
                return DISP_E_EXCEPTION;
            case kFail:
                return DISP_E_BADPARAMCOUNT;
            case kBack:
                return back(result, info);
            case kItems: {
                if (args.empty()) return DISP_E_BADPARAMCOUNT;
                // Stored after the check for an empty argument list, so an attempt to read Items
                // without an index does not overwrite the flags of the last indexed call.
                itemFlags = flags;
                std::int32_t index = platform::VarToInteger(args[0]);
                // Valid indexes are 0 to 2; anything else fails with a bare code and no details,
                // so the script has to get its description from the code.
                if (index < 0 || index > 2) return DISP_E_BADINDEX;
                if (result != nullptr) *result = Variant("item " + std::to_string(index));
                return S_OK;
            }
            case kCount:
                if (!args.empty()) return DISP_E_BADPARAMCOUNT;
                if (result != nullptr) *result = Variant(std::int32_t{3});
                return S_OK;
            default:
                return DISP_E_MEMBERNOTFOUND;
        }
    }

    DispMemberKind GetMemberKind(DispId id) override {
        // Items and Count report the same kind, so the kind does not reveal that Items needs an
        // index. What differs is Invoke: Items refuses a call without arguments, Count refuses one
        // with any.
        return id == kItems || id == kCount ? DispMemberKind::Property : DispMemberKind::Method;
    }

    // Has to be set before a script calls Back, as calling an empty std::function throws. The
    // fixture's SetUp does it.
    std::function<HRESULT(Variant*, ExcepInfo*)> back;
    std::uint16_t itemFlags = 0;
};

class NativeErrorTest : public JsEngineTest {
protected:
    void SetUp() override {
        JsEngineTest::SetUp();
        table = std::make_shared<Table>();
        // Enters the engine again while run is still active: run calls Table.Back, which calls
        // inner through the script's dispatch. The inner call's code and its info go back
        // unchanged as the result of Back, which is how a failure of inner reaches run.
        table->back = [this](Variant* result, ExcepInfo* info) {
            IDispatchRef script = engine->GetScriptDispatch({});
            std::string names[] = {"inner"};
            DispId ids[] = {DISPID_UNKNOWN};
            // The name is looked up at each call, not once in SetUp, because inner does not exist
            // until LoadCase has loaded a text.
            if (Failed(script->GetIDsOfNames(names, ids))) return DISP_E_UNKNOWNNAME;
            return script->Invoke(ids[0], DISPATCH_METHOD, {}, result, info);
        };
        AddItem("Table", table);
    }

    // The script of a case: inner's body on line 2, run's on line 5 (zero-based).
    HRESULT LoadCase(const std::string& inner, const std::string& run) {
        return Load(
            "var log = '';\n"
            "function inner() {\n" +
            inner +
            "\n"
            "}\n"
            "function run() {\n" +
            run +
            "\n"
            "}\n"
            "function read() { return log; }");
    }

    std::shared_ptr<Table> table;
};

struct ErrorCase {
    const char* name;
    const char* inner;
    const char* run;
    // What the site answers when an error is reported to it; it has no effect in a case where
    // nothing is reported.
    bool siteContinues;
    const char* result;  // run's result as text; "" when the call ended with an error
    const char* log;
    // One entry for each report, in order: 5 is a failure in run's body, 2 one in inner's, and an
    // empty list means that the script dealt with the failure itself.
    std::vector<std::int32_t> reportedLines;
};

const ErrorCase kCases[] = {
    {"CaughtWithTheObjectsDetails",
     "",
     "try { Table.FindKey(1); return 'no'; } catch (e) { "
     "return e.message + '|' + e.description + '|' + e.number + '|' + (e instanceof Error); }",
     false,
     "Key not found|Key not found|-2147221503|true",
     "",
     {}},
    {"CaughtWithTheCodesText",
     "",
     "try { Table.Fail(); } catch (e) { "
     "return e.description + '|' + e.number; }",
     false,
     "Wrong number of arguments or invalid property assignment|-2147352562",
     "",
     {}},
    {"AnUnknownMemberWrittenIsCaught",
     "",
     "try { Table.Nope = 1; } catch (e) { return e.description; }",
     false,
     "Object doesn't support this property or method",
     "",
     {}},
    {"UncaughtReachesTheSiteAtItsLine",
     "",
     "log = 'a'; Table.FindKey(1); log += 'b';",
     false,
     "",
     "a",
     {5}},
    {"UncaughtEndsTheCallEvenWhenTheSiteContinues",
     "",
     "Table.FindKey(1); log = 'went on';",
     true,
     "",
     "",
     {5}},
    {"FinallyRunsOnTheWayOut",
     "",
     "try { Table.FindKey(1); } finally { log += 'finally'; }",
     false,
     "",
     "finally",
     {5}},
    {"FinallyRunsBeforeTheCatch",
     "",
     "try { try { Table.Fail(); } finally { log += 'f'; } } catch (e) { log += 'c'; } "
     "return log;",
     false,
     "fc",
     "fc",
     {}},
    {"RethrownItKeepsItsLine",
     "",
     "try { Table.FindKey(1); } catch (e) { log = 'seen'; throw e; }",
     false,
     "",
     "seen",
     {5}},
    {"NestedInnerCatches",
     "try { Table.FindKey(1); } catch (e) { log += 'inner'; } return 7;",
     "return Table.Back();",
     false,
     "7",
     "inner",
     {}},
    {"NestedInnerUncaughtOuterCatches",
     "log += 'i'; Table.Fail(); log += 'x';",
     "try { Table.Back(); } catch (e) { log += 'o'; return e.description; }",
     true,
     "Wrong number of arguments or invalid property assignment",
     "io",
     {2}},
    {"NestedUncaughtIsReportedOnce",
     "Table.FindKey(1);",
     "try { Table.Back(); } finally { log += 'f'; }",
     true,
     "",
     "f",
     {2}},
    {"NestedStoppedBySiteEndsTheOuterScript",
     "Table.FindKey(1);",
     "try { Table.Back(); } catch (e) { Table.Count; log += 'caught'; }",
     false,
     "",
     "",
     {2}},
};

class NativeErrorCaseTest : public NativeErrorTest,
                            public ::testing::WithParamInterface<ErrorCase> {};

TEST_P(NativeErrorCaseTest, RunsAsTheCaseSays) {
    const ErrorCase& c = GetParam();
    site.continueAfterError = c.siteContinues;
    ASSERT_EQ(LoadCase(c.inner, c.run), S_OK);
    HRESULT answer = S_OK;
    Variant result = Call("run", {}, &answer);
    // An empty expected result stands for a call that ended with an error, so a case cannot expect
    // an empty string as a successful result.
    if (std::string(c.result).empty()) {
        EXPECT_EQ(answer, DISP_E_EXCEPTION);
    } else {
        EXPECT_EQ(answer, S_OK);
        EXPECT_EQ(platform::VarToStr(result), c.result);
    }
    std::vector<std::int32_t> lines;
    for (const ActiveScriptError& error : site.errors) lines.push_back(error.Line);
    // Comparing whole lists checks the number of reports as well as their lines, so a failure
    // reported twice is caught here.
    EXPECT_EQ(lines, c.reportedLines);
    site.continueAfterError = true;
    // log is a global of the script and outlives the failed call, so a second call can read how
    // far the first one came.
    EXPECT_EQ(platform::VarToStr(Call("read")), c.log);
}

// The case's name becomes part of the test's name, so it must be unique and made of characters
// that GoogleTest accepts, such as letters and digits, without spaces.
INSTANTIATE_TEST_SUITE_P(Cases, NativeErrorCaseTest, ::testing::ValuesIn(kCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(NativeErrorTest, AnUncaughtFailureGivesTheSiteTheObjectsDetails) {
    ASSERT_EQ(LoadCase("", "Table.FindKey(1);"), S_OK);
    Call("run");
    ASSERT_EQ(site.errors.size(), 1u);
    EXPECT_EQ(site.errors[0].Info.bstrSource, "EDatabaseError");
    EXPECT_EQ(site.errors[0].Info.bstrDescription, "Key not found");
    // The object's own code has to arrive, not the DISP_E_EXCEPTION that Invoke returned, which
    // merely says that details are present.
    EXPECT_EQ(site.errors[0].Info.scode, kKeyNotFound);
}

TEST_F(NativeErrorTest, ASiteThatThrowsHasItsExceptionCarriedOutOnlyForUncaughtFailures) {
    site.throwOnError = true;
    ASSERT_EQ(LoadCase("Table.FindKey(1);",
                       "try { Table.FindKey(1); } catch (e) { log = 'caught'; } return log;"),
              S_OK);
    EXPECT_EQ(platform::VarToStr(Call("run")), "caught");
    // The script caught the failure, so the site was never called and had no occasion to throw.
    EXPECT_TRUE(site.errors.empty());
    ASSERT_EQ(LoadCase("Table.FindKey(1);", "Table.Back();"), S_OK);
    // The exception starts in the site's callback and has to pass through two script levels, inner
    // and run, and the native Back between them before it leaves Call. If Call returns normally,
    // ADD_FAILURE fails the test.
    try {
        Call("run");
        ADD_FAILURE() << "no exception";
    } catch (const std::runtime_error& e) {
        EXPECT_EQ(std::string(e.what()), "raised: Key not found");
    }
    // One report in all, though the failure left both inner and run.
    EXPECT_EQ(site.errors.size(), 1u);
}

TEST_F(NativeErrorTest, AnIndexedPropertyIsReadByCallingItWithItsIndex) {
    ASSERT_EQ(LoadCase("",
                       "return Table.Items(1) + ', ' + Table.Items(2) + ', ' + typeof "
                       "Table.Items + ', ' + Table.Count;"),
              S_OK);
    EXPECT_EQ(platform::VarToStr(Call("run")), "item 1, item 2, function, 3");
    // The syntax of Table.Items(1) does not show whether a method is called or a property read, so
    // the object is given both flags. Reading Count afterwards does not touch itemFlags.
    EXPECT_EQ(table->itemFlags, DISPATCH_METHOD | DISPATCH_PROPERTYGET);
    EXPECT_TRUE(site.errors.empty());
}

TEST_F(NativeErrorTest, AnIndexOutOfRangeIsACatchableError) {
    ASSERT_EQ(LoadCase("", "try { return Table.Items(7); } catch (e) { return e.description; }"),
              S_OK);
    // Index 7 lies outside the 0 to 2 that Table accepts, and the text is the one for
    // DISP_E_BADINDEX, since the object gives no details.
    EXPECT_EQ(platform::VarToStr(Call("run")), "Subscript out of range");
    EXPECT_TRUE(site.errors.empty());
}

}  // namespace
}  // namespace koralind::script::javascript::testing
