// Arrays a script declares: whatever form the machine keeps their elements in, they behave as
// arrays of Variants — every kind of value stored, copies apart, natives given and changing
// them, and the bounds errors as ever.

#include <gtest/gtest.h>

#include "fake_host.h"
#include "platform/variant_array.h"
#include "platform/variant_convert.h"

namespace koralind::script::delphi::testing {
namespace {

using platform::Variant;

// Natives that take arrays: High(a) is the array's high bound, Total(a) the sum of its integer
// elements, Grow(a, n) gives the by-reference array a the high bound n, and Pair(x, y) is a new
// array [x, y] of Variants.
std::shared_ptr<FakeObject> ArrayNatives() {
    // Arguments reach a native last first. Grow(a, n) therefore finds n in args[0] and a in
    // args[1], and a native with one parameter finds it in args[0].
    auto natives = std::make_shared<FakeObject>();
    natives->Add("High", [](std::span<Variant> args, std::uint16_t) {
        // The array comes as a reference to the script's variable, which GetRefVariant follows;
        // the 1 asks for the first dimension.
        return Variant(platform::VarArrayHighBound(platform::GetRefVariant(args[0]), 1));
    });
    natives->Add("Total", [](std::span<Variant> args, std::uint16_t) {
        std::int32_t total = 0;
        for (const Variant& element : platform::GetRefVariant(args[0]).ArrayValue().Elements()) {
            // Elements of other types are passed over, among them the empty ones that Grow adds: 0
            // + 1 + 2 + 3 and a later 10 give 16 although a[4] holds nothing.
            if (element.VarType() == platform::varInteger) total += element.IntegerValue();
        }
        return Variant(total);
    });
    natives->Add("Grow", [](std::span<Variant> args, std::uint16_t) {
        // The resize goes through the reference, so it is the script's own array that grows and
        // not a copy.
        platform::VarArrayRedim(platform::GetRefVariant(args[1]), platform::VarToInteger(args[0]));
        return Variant();
    });
    natives->Add("Pair", [](std::span<Variant> args, std::uint16_t) {
        // Swapping the two puts them back into the order the script wrote: Pair(1, 'b') gives [1,
        // 'b'].
        return platform::VarArrayOf({args[1], args[0]});
    });
    return natives;
}

// The source is a whole program and the output is everything its Print calls leave in the host:
// values parted by one blank, and a line end after each call.
struct ArrayCase {
    const char* name;
    const char* source;
    const char* output;
};

class DeclaredArrays : public ::testing::TestWithParam<ArrayCase> {};

TEST_P(DeclaredArrays, BehaveAsVariantArrays) {
    const ArrayCase& c = GetParam();
    FakeHost host;
    // The last argument lets scripts call the natives by bare name, as in High(a), without writing
    // Arrays in front.
    host.AddItem("Arrays", ArrayNatives(), true);
    auto script = CompileScript(c.source, &host);
    script->Run();
    EXPECT_EQ(host.output, c.output) << c.source;
    // The message is only built when the check fails, so front() is not reached on an empty list.
    EXPECT_TRUE(host.errors.empty()) << host.errors.front().description;
}

// TypeOf prints the variant type number: 0 is empty, 1 Null, 3 Integer, and 8204 is the array flag
// 8192 plus 12 for Variant elements. That number must stay 8204 whatever the elements hold. The
// sieve counts the 15 primes below 50. In element_as_index a[0] is 3, a[1] is 9 and a[3] becomes
// 1, so a[a[a[0]]] is a[a[3]], which is a[1], 9. In array_in_an_element the 4 shows that a[0] kept
// its own copy of b after b[1] became 5.
const ArrayCase kArrayCases[] = {
    {"booleans_sieve",
     "var c: array[0..49] of Boolean; i, j, n; begin "
     "for i := 2 to 49 do c[i] := False; n := 0; "
     "for i := 2 to 49 do if not c[i] then begin n := n + 1; j := i * i; "
     "while j < 50 do begin c[j] := True; j := j + i; end; end; Print(n); end.",
     "15\n"},
    {"unassigned_elements_are_empty",
     "var a: array[1..3]; begin a[2] := 5; Print(TypeOf(a[1]), TypeOf(a[2]), TypeOf(a[3])); "
     "end.",
     "0 3 0\n"},
    {"simple_kinds_side_by_side",
     "var a: array[0..4]; begin a[0] := 7; a[1] := True; a[2] := MakeNull; a[3] := False; "
     "a[4] := -2147483648; Print(a[0], a[1], TypeOf(a[2]), a[3], a[4]); a[1] := 3; a[0] := a[1]; "
     "Print(a[0], TypeOf(a[1])); end.",
     "7 True 1 False -2147483648\n3 3\n"},
    // The first value of another kind turns the array into Variants: what it held stays.
    {"store_of_another_kind",
     "var a: array[0..3]; i; begin for i := 0 to 3 do a[i] := i > 1; a[1] := 'one'; a[2] := 2.5; "
     "a[3] := 9; Print(a[0], a[1], a[2], a[3]); end.",
     "False one 2.5 9\n"},
    {"bounds_not_from_zero",
     "var a: array[-2..2] of Integer; i; begin for i := -2 to 2 do a[i] := i * 10; "
     "Print(a[-2], a[2], High(a)); end.",
     "-20 20 2\n"},
    {"copies_are_apart",
     "var a: array[0..1]; b, c; begin a[0] := 1; b := a; b[0] := 2; c := a; a[1] := 'x'; "
     "c[1] := True; Print(a[0], a[1], b[0], TypeOf(b[1]), c[1]); end.",
     "1 x 2 0 True\n"},
    {"local_array_each_call_anew",
     "procedure P(k); var a: array[0..2]; begin Print(TypeOf(a[k])); a[k] := k; end; "
     "begin P(1); P(1); end.",
     "0\n0\n"},
    {"array_in_an_element",
     "var a: array[0..1]; b: array[0..1]; begin b[1] := 4; a[0] := b; b[1] := 5; "
     "Print(a[0][1], b[1], High(a[0])); a[1] := a; Print(High(a[1]), a[1][0][1]); end.",
     "4 5 1\n1 4\n"},
    {"element_as_index",
     "var a: array[0..3] of Integer; begin a[0] := 3; a[1] := 9; a[a[0]] := 1; "
     "Print(a[a[a[0]]], a[3]); end.",
     "9 1\n"},
    {"given_to_natives",
     "var a: array[0..3] of Integer; i; begin for i := 0 to 3 do a[i] := i; Print(Total(a)); "
     "Grow(a, 5); a[5] := 10; Print(High(a), Total(a), TypeOf(a[4])); end.",
     "6\n5 16 0\n"},
    {"native_array_assigned",
     "var a: array[0..1]; begin a := Pair(1, 'b'); a[0] := a[0] + 1; Print(a[0], a[1]); end.",
     "2 b\n"},
    {"type_of_the_whole",
     "var a: array[0..1]; b; begin b := a; Print(TypeOf(a), TypeOf(b)); a[0] := 'x'; "
     "Print(TypeOf(a)); end.",
     "8204 8204\n8204\n"},
};

INSTANTIATE_TEST_SUITE_P(Table, DeclaredArrays, ::testing::ValuesIn(kArrayCases),
                         [](const auto& info) { return std::string(info.param.name); });

struct ArrayErrorCase {
    const char* name;
    const char* source;
    const char* message;
    int line;
};

class DeclaredArrayErrors : public ::testing::TestWithParam<ArrayErrorCase> {};

// The exception must come out of Run itself, with exactly this text. The position is asked for
// afterwards, so the program has to keep it once the run has been broken off.
TEST_P(DeclaredArrayErrors, RaiseAtTheAccess) {
    const ArrayErrorCase& c = GetParam();
    FakeHost host;
    auto script = CompileScript(c.source, &host);
    try {
        script->Run();
        // FAIL also leaves the test, so the position is not compared for a script that raised
        // nothing.
        FAIL() << c.source;
    } catch (const std::exception& error) {
        EXPECT_EQ(std::string(error.what()), c.message);
    }
    EXPECT_EQ(script->program->ErrorPosition().first, c.line);
}

// The rows cover both reads and stores, because each must check its index. In store_past_high the
// loop makes ten good stores, 0 to 9, before index 10 raises. A text stored past the end must give
// the bounds error as well, and so must two indexes into one dimension. An index that is no number
// fails earlier, in its conversion, and so has another message.
INSTANTIATE_TEST_SUITE_P(
    Table, DeclaredArrayErrors,
    ::testing::Values(
        ArrayErrorCase{"read_past_high", "var a: array[0..9]; x;\nbegin x := a[10]; end.",
                       "Variant array index out of bounds", 1},
        ArrayErrorCase{"read_below_low",
                       "var a: array[1..9]; i, x;\nbegin i := 0;\nx := a[i]; end.",
                       "Variant array index out of bounds", 2},
        ArrayErrorCase{"store_past_high",
                       "var a: array[0..9]; i;\nbegin\nfor i := 0 to 10 do a[i] := True; end.",
                       "Variant array index out of bounds", 2},
        ArrayErrorCase{"store_of_text_past_high", "var a: array[0..9];\nbegin a[10] := 'x'; end.",
                       "Variant array index out of bounds", 1},
        ArrayErrorCase{"two_indexes_into_one_dimension",
                       "var a: array[0..9]; x;\nbegin x := a[1, 2]; end.",
                       "Variant array index out of bounds", 1},
        ArrayErrorCase{"store_with_two_indexes", "var a: array[0..9];\nbegin a[1, 2] := 3; end.",
                       "Variant array index out of bounds", 1},
        ArrayErrorCase{"index_no_number", "var a: array[0..9]; x;\nbegin x := a['z']; end.",
                       "Could not convert variant of type (String) into type (Integer)", 1}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace koralind::script::delphi::testing
