/*
 * Answers two lookups over one constant table: from a keyword to its function, and from a node's
 * operator back to that function. Both scan the rows in order and return a pointer into the table,
 * valid for the whole run, or nullptr when no row matches.
 */
#include "engine/expr/builtin_functions.h"

#include "engine/expr/exp_token.h"
#include "engine/expr/expression_parser.h"
#include "engine/format/field_types.h"

namespace koralind::engine {
namespace {

using enum TFunctionForm;

// Operator ranges must not overlap, because the first row containing a code wins. TRIM needs
// 49..51 and EXTRACT 53..59 to stay consecutive: code 57 fails every earlier row and lands on
// EXTRACT.
constexpr TBuiltinFunction kFunctions[] = {
    {"UPPER", opUpper, opUpper, opUpper, fldString, Case, true},
    {"LOWER", opLower, opLower, opLower, fldString, Case, true},
    {"SUBSTRING", opSubstring, opSubstring, opSubstring, fldString, Substring, false},
    {"REPLACE", opReplace, opReplace, opReplace, fldString, Replace, false},
    {"POS", opPos, opPos, opPos, fldInteger, Search, false},
    {"OCCURS", opOccurs, opOccurs, opOccurs, fldInteger, Search, false},
    {"CAST", opCast, opCast, opCast, fldUnknown, Cast, false},
    {"TRIM", opTrimBoth, opTrimLeading, opTrimBoth, fldString, Trim, false},
    {"EXTRACT", opExtractYear, opExtractYear, opExtractSecond, fldInteger, Extract, false},
    {"ABS", opAbs, opAbs, opAbs, fldInteger, Abs, true},
    {"ROUND", opRound, opRound, opRound, fldFloat, Round, true},
    {"IF", opIf, opIf, opIf, fldUnknown, If, true},
};

}  // namespace

const TBuiltinFunction* FindBuiltinFunction(std::string_view name) {
    for (const TBuiltinFunction& function : kFunctions) {
        if (SameKeyword(name, function.Name)) return &function;
    }
    return nullptr;
}

const TBuiltinFunction* BuiltinFunctionOf(std::uint8_t op) {
    for (const TBuiltinFunction& function : kFunctions) {
        if (op >= function.FirstOp && op <= function.LastOp) return &function;
    }
    return nullptr;
}

}  // namespace koralind::engine
