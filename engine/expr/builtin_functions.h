#pragma once

#include <cstdint>
#include <string_view>

namespace koralind::engine {

// How a built-in function takes its arguments; each stage of an expression (parser, checker,
// preparation, evaluator) treats a function by its form.
enum class TFunctionForm : std::uint8_t {
    Case,       // UPPER, LOWER: one string
    Substring,  // string FROM n [FOR n]
    Replace,    // string, search, replacement
    Search,     // POS, OCCURS: search string in string
    Cast,       // expression AS type
    Trim,       // [LEADING | TRAILING | BOTH [character] FROM] string
    Extract,    // part FROM date, time or timestamp
    Abs,        // one number
    Round,      // number [, decimals]
    If,         // condition, then, else
};

// One built-in function: its keyword, the operators its nodes carry (several for TRIM and
// EXTRACT, whose part picks one), the type the parser gives it, and its form.
struct TBuiltinFunction {
    std::string_view Name;
    std::uint8_t Op;       // the operator the parser puts on the node
    std::uint8_t FirstOp;  // FirstOp .. LastOp: every operator of the function
    std::uint8_t LastOp;
    std::uint8_t Type;
    TFunctionForm Form;
    // The message for a missing "(" after UPPER, LOWER, ABS, ROUND and IF lacks its blank.
    bool JoinedMessage;
};

// The function the keyword names (in any case); nullptr for any other word.
const TBuiltinFunction* FindBuiltinFunction(std::string_view name);
// The function a node's operator belongs to; nullptr for aggregates and other operators.
const TBuiltinFunction* BuiltinFunctionOf(std::uint8_t op);

}  // namespace koralind::engine
