// Scripts over every construct, compiled and run against a fake host: each row is a source and
// the lines its Print calls write.

#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>

#include "fake_host.h"

namespace koralind::script::delphi::testing {
namespace {

// One script and the text it must print. A row needs no code of its own, so a new construct is
// covered by adding a row to the table below.
struct RunCase {
    // Ends up in the test's name, where only letters, digits and underscores are allowed, and it
    // must differ from the names of the other rows.
    const char* name;
    // A complete program, with its declarations before the main block; the empty text counts as
    // one too and prints nothing.
    const char* source;
    // The whole output. A Print call writes its arguments with a space between them and ends the
    // line with "\n", so Print(1, 2) would give "1 2\n".
    const char* output;
};

// Integers have 32 bits: $7FFFFFFF + 1 wraps to -2147483648, and 4294967295, with all its bits
// set, reads as -1. Shift counts are taken modulo 32, so 1 shl 33 is 1 shl 1 = 2, and shr fills
// with zeros, so -8 shr 28 leaves the top four bits, 15. TypeOf gives 3 for an integer and 5 for a
// real: 2147483647.0 becomes an integer, while 2147483648.0 and also -2147483648.0 stay real. In
// the in_place row the sum must use the 21 read before Twice doubles x; with 42 it would print 41,
// not 20.
const RunCase kRunCases[] = {
    {"empty_body", "begin end.", ""},
    {"empty_text", "", ""},
    {"print_literals", "begin Print(1, 'a''b', 2.5, True, nil); end.", "1 a'b 2.5 True 0\n"},
    {"char_codes", "begin Print('a'#65#$42'b'); end.", "aABb\n"},
    {"globals_and_arithmetic",
     "var x, y: Integer; begin x := 7; y := x * 3 - 1; Print(y, y div 4, y mod 4, -y); end.",
     "20 5 0 -20\n"},
    {"integer_wraps", "var x; begin x := $7FFFFFFF; x := x + 1; Print(x); end.", "-2147483648\n"},
    {"literal_4294967295", "var x; begin x := 4294967295; Print(x, $FFFFFFFF); end.", "-1 -1\n"},
    {"shl_counts_mod_32", "var x; begin x := 1; Print(x shl 33, -8 shr 28); end.", "2 15\n"},
    {"real_division", "var y; begin y := 49; Print(y / 49 = 1, 7 / 2); end.", "False 3.5\n"},
    {"whole_real_is_integer", "var x; begin x := 2.0; Print(TypeOf(x)); x := 2.5; Print(x); end.",
     "3\n2.5\n"},
    // Real constants too large for a 32-bit integer stay reals, however large.
    {"huge_real_constants",
     "var x; begin x := 1e300; Print(x, 9.6e97, 1e20 + 0.5, -1e20, 1.7e308 * 1); end.",
     "1E300 9.6E97 1E20 -1E20 1.7E308\n"},
    {"reals_at_the_integer_edge",
     "begin Print(TypeOf(2147483647.0), TypeOf(2147483648.0), TypeOf(-2147483648.0), "
     "TypeOf(9223372036854775808.0)); end.",
     "3 5 5 5\n"},
    {"string_concat", "var s; begin s := 'ab'; s := s + 'cd' + 'e'; Print(s); end.", "abcde\n"},
    {"string_index", "var s; begin s := 'hello'; Print(s[1], s[5], '[' + s[0] + s[6] + ']'); end.",
     "h o []\n"},
    {"string_store", "var s; begin s := 'hello'; s[1] := 'J'; Print(s); end.", "Jello\n"},
    {"constants_fold",
     "const a = 2 * 3; b = 'x' + 'y'; c = -a; begin Print(a, b, c, pi > 3.14); end.",
     "6 xy -6 True\n"},
    {"pi_kept", "const pi = 3; begin Print(pi > 3.1); end.", "True\n"},
    {"registered_constant", "begin Print(clRed); end.", "255\n"},
    {"if_else",
     "var a, b; begin a := 1; b := 2; if a < b then Print('lt') else Print('ge'); "
     "if a > b then Print('gt') else Print('le'); if a = 1 then Print('one'); end.",
     "lt\nle\none\n"},
    {"if_boolean_variable", "var a; begin a := False; if a then Print(1) else Print(2); end.",
     "2\n"},
    {"and_or_short_circuit",
     "var a; begin a := 0; if (a <> 0) and (10 div a > 1) then Print('x') else Print('safe'); "
     "if (a = 0) or (10 div a > 1) then Print('or'); Print(True and False, True or False); end.",
     "safe\nor\nFalse True\n"},
    {"constant_or", "begin Print(True or False, False and True); end.", "True False\n"},
    {"not_operator", "var a; begin a := 5; Print(not a, not True, not (a = 5)); end.",
     "-6 False False\n"},
    {"while_loop", "var i; begin i := 0; while i < 3 do begin Print(i); i := i + 1; end; end.",
     "0\n1\n2\n"},
    {"repeat_loop", "var i; begin i := 3; repeat Print(i); Dec(i); until i = 0; end.", "3\n2\n1\n"},
    {"for_to", "var i; begin for i := 1 to 3 do Print(i); Print('after', i); end.",
     "1\n2\n3\nafter 4\n"},
    {"for_no_round", "var i; begin for i := 3 to 1 do Print(i); Print('after', i); end.",
     "after 3\n"},
    {"for_downto", "var i, n; begin n := 1; for i := 3 downto n do Print(i); end.", "3\n2\n1\n"},
    {"for_real_start", "var i; begin for i := 1.5 to 3 do Print(i); end.", "1.5\n2.5\n"},
    {"break_continue",
     "var i; begin for i := 1 to 10 do begin if i = 2 then continue; if i = 4 then break; "
     "Print(i); end; end.",
     "1\n3\n"},
    {"case_statement",
     "procedure T(x); begin case x of 5..10, 1: Print('A', x); 20: Print('B'); else Print('C', x); "
     "end; end; begin T(1); T(5); T(10); T(11); T(20); end.",
     "A 1\nA 5\nA 10\nC 11\nB\n"},
    {"case_strings", "var s; begin s := 'b'; case s of 'a': Print(1); 'b': Print(2); end; end.",
     "2\n"},
    {"procedure_and_function",
     "function Sq(x: Integer): Integer; begin Result := x * x; end; "
     "procedure Show(a, b); begin Print(a, b); end; begin Show(Sq(3), Sq(4)); end.",
     "9 16\n"},
    {"default_parameters",
     "procedure P(a: Integer; b: Integer = 5; c: String = 'z'); begin Print(a, b, c); end; "
     "begin P(1); P(1, 2); P(1, 2, 'y'); end.",
     "1 5 z\n1 2 z\n1 2 y\n"},
    {"var_parameter",
     "procedure Bump(var x: Integer; n); begin x := x + n; end; var v; "
     "begin v := 1; Bump(v, 41); Print(v); end.",
     "42\n"},
    {"recursion",
     "function Fib(n); begin if n < 2 then Result := n else Result := Fib(n - 1) + Fib(n - 2); "
     "end; begin Print(Fib(15)); end.",
     "610\n"},
    {"locals_and_nested_routine",
     "procedure Outer; var v; procedure Inner(x); begin Print('inner', x); end; "
     "begin v := 3; Inner(v); end; begin Outer; end.",
     "inner 3\n"},
    {"assigning_the_function_name_is_a_late_bound_put",
     "function F; begin F := 1; Result := 2; end; begin try Print(F); except "
     "Print(ExceptionMessage); "
     "end; end.",
     "Undeclared identifier: F\n"},
    {"exit_in_function",
     "function F(x); begin Result := 1; if x > 0 then exit; Result := 2; end; "
     "begin Print(F(1), F(0)); end.",
     "1 2\n"},
    {"unassigned_is_empty", "var x; begin x := Unassigned; Print(TypeOf(x)); end.", "0\n"},
    {"null_equals_zero", "var n, e; begin n := MakeNull; Print(n = 0, e = 0, e = Unassigned); end.",
     "True False True\n"},
    {"nil_object_equals_nil", "var o; begin o := NilObject; Print(o = nil, o <> nil); end.",
     "True False\n"},
    {"open_array", "var a; begin a := [1, 'two', 3]; Print(a[0], a[1], a[2]); end.", "1 two 3\n"},
    {"array_variable",
     "var a: array[1..3, 0..1] of Integer; i; "
     "begin for i := 1 to 3 do begin a[i, 0] := i; a[i, 1] := i * 10; end; "
     "Print(a[2, 0], a[3, 1]); end.",
     "2 30\n"},
    {"local_array",
     "procedure P; var a: array[0..2]; begin a[2] := 'x'; Print(a[2]); end; begin P; end.", "x\n"},
    {"late_bound_by_reference", "var v; begin v := 21; Twice(v); Print(v); end.", "42\n"},
    {"in_place_keeps_the_snapshot_when_the_right_side_names_the_variable",
     "procedure P; var x; begin x := 21; x := x + Twice(x); Print(x); end; begin P; end.", "20\n"},
    {"local_text_grows_in_place",
     "procedure P; var s, i; begin s := 'a'; for i := 1 to 3 do s := s + Str(i + 1); Print(s); "
     "end; "
     "begin P; end.",
     "a234\n"},
    {"chain_on_a_local_keeps_every_operand",
     "function F; begin Result := 'a'; Result := Result + ' ' + 'c'; end; "
     "procedure P; var s; begin s := 'x'; s := s + 'y' + 'z'; Print(s); end; "
     "begin Print(F); P; end.",
     "a c\nxyz\n"},
    {"conditional_directives",
     "begin {$IFDEF WIN32}Print('win32');{$ELSE}Print('other');{$ENDIF} "
     "{$IFNDEF VER130}Print('not');{$ENDIF}{$DEFINE MINE}{$IFDEF mine}Print('mine');{$ENDIF} end.",
     "win32\nmine\n"},
    {"late_bound_sum", "begin Print(Sum(1, 2, 3)); end.", "6\n"},
    {"inc_dec", "var x; begin x := 1; Inc(x); Inc(x, 10); Dec(x, 2); Dec(x); Print(x); end.",
     "9\n"},
    {"try_except_message",
     "var x, y; begin y := 0; try x := 1 div y; except Print('caught', ExceptionMessage); end; "
     "end.",
     "caught Division by zero\n"},
    {"try_finally_normal", "begin try Print('body'); finally Print('finally'); end; end.",
     "body\nfinally\n"},
    {"raise_message", "begin try raise ('boom'); except Print(ExceptionMessage); end; end.",
     "boom\n"},
    {"reraise",
     "begin try try raise ('inner'); except Print('first'); raise; end; "
     "except Print('second', ExceptionMessage); end; end.",
     "first\nsecond inner\n"},
    {"native_exception", "begin try Fail('native'); except Print(ExceptionMessage); end; end.",
     "EFake\r\nnative\n"},
    {"undeclared_in_try", "begin try Nothing; except Print(ExceptionMessage); end; end.",
     "Undeclared identifier: Nothing\n"},
    {"goto_label",
     "label L, M; var i; begin i := 0; L: i := i + 1; if i < 3 then goto L; Print(i); goto M; "
     "Print('skipped'); M: end.",
     "3\n"},
    {"with_statement", "begin with Host do Print('with'); end.", "with\n"},
    {"evaluate_and_units",
     "var s; begin s := Evaluate '1+1'; Print(s); UseUnit 'U1'; UnloadUnit 'U1'; end.",
     "evaluated 1+1\n"},
    {"unit_form",
     "unit U; interface uses A, B; implementation procedure P; begin Print('p'); end; begin P; "
     "end.",
     "p\n"},
    {"forward_declaration",
     "procedure B; forward; procedure A; begin B; end; procedure B; begin Print('b'); end; "
     "begin A; end.",
     "b\n"},
    {"type_cast", "var x; begin x := TObject(5) + 1; Print(x); end.", "6\n"},
    {"comparisons", "begin Print(1 < 2, 2 <= 2, 3 > 4, 4 >= 5, 'a' <> 'b'); end.",
     "True True False False True\n"},
};

// Holds no state: the host and the script are made inside the test, so the rows cannot affect one
// another and may run in any order.
class ScriptRun : public ::testing::TestWithParam<RunCase> {};

// The rows about errors catch them inside the script and print the message, so Run is expected to
// return normally in all rows. An exception that leaves it fails the row.
TEST_P(ScriptRun, PrintsExpectedOutput) {
    const RunCase& c = GetParam();
    // Declared before the script, so it is destroyed after it; the script was compiled with a
    // pointer to this host.
    FakeHost host;
    auto script = CompileScript(c.source, &host);
    // Compiling prints nothing by itself: the output is written while the main block runs.
    script->Run();
    // The whole text is compared, so a line too many fails as surely as a missing one. This pins
    // side effects too: after "for i := 1 to 3" the variable stands at 4, while a loop from 3 to 1
    // runs no round and leaves it at 3. In case_statement, 5 and 10 both fall in 5..10, and 11
    // goes to the else part.
    EXPECT_EQ(host.output, c.output) << c.source;
}

// Writes a real file, because the include directive names a path that the compiler has to open.
// The procedure exists only in that file, so the main block can call it only if the file's text
// was taken in at the directive.
TEST(ScriptRunInclude, IncludedFileIsCompiledInPlace) {
    const std::string folder = ::testing::TempDir();
    // The name is appended directly, which relies on the folder's path ending with a separator.
    const std::string file = folder + "delphi_include_test.inc";
    {
        // The stream lives in a block of its own, so it is closed and its text is on disk before
        // the compiler opens the file.
        std::ofstream out(file);
        // Declarations without a main block, since the text is put in the middle of another
        // program; a "begin end." here would end that program early.
        out << "procedure FromInclude;\nbegin\n  Print('included');\nend;\n";
    }
    FakeHost host;
    // The directive stands before the main block, where a declaration may stand. The line break
    // after it keeps the main block on a line of its own.
    auto script = CompileScript("{$I " + file + "}\nbegin FromInclude; end.", &host);
    script->Run();
    // Shows that the included procedure was not only accepted by the compiler but also ran.
    EXPECT_EQ(host.output, "included\n");
    // Removed after the run. The check above does not stop the test when it fails, so the file is
    // deleted in that case too.
    std::remove(file.c_str());
}

// Makes one test of each row and names it after the row, so a single construct can be picked with
// a test filter.
INSTANTIATE_TEST_SUITE_P(Constructs, ScriptRun, ::testing::ValuesIn(kRunCases),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace koralind::script::delphi::testing
