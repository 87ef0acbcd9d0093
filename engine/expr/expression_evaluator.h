#pragma once

#include <cstddef>
#include <cstdint>

#include "engine/expr/exp_token.h"
#include "engine/expr/exp_token_stack.h"

namespace koralind::engine {

// Supplies column values during evaluation: the table cursor reads its record buffer, the SQL
// layer its bound source rows, tests a fake.
class TColumnSource {
public:
    virtual ~TColumnSource() = default;
    // Fills result (a copy of the column node: FieldNumber, Type, Size already set) with the
    // column's value for record and sets its IsNull. A BLOB value is stored whole with a
    // terminating zero byte and Size = length + 1 (grow the buffer with SetCapacity).
    virtual void ReadColumn(const void* record, TExpToken& result) = 0;
};

// The value of a checked (and usually prepared) tree for one row, as a new result node: a copy
// of the node with the computed value, kind constant (a sub-select gives kind column), no
// operands. Without a source a column gives its node's own value. Strings compare and change
// case under language and sort. The tree is not changed.
ExpTokenPtr EvaluateExpression(const TExpToken& node, const void* record, TColumnSource* source,
                               std::uint16_t language, std::uint16_t sort);

// Evaluates expression without a record and brings the result to target's type, subtype, size
// and scale; a NULL or string result, or one already of that type, comes back as it is, and so
// does a number outside the target's range (it then compares by its own value).
ExpTokenPtr EvaluateAsType(const TExpToken& target, const TExpToken& expression,
                           TColumnSource* source, std::uint16_t language, std::uint16_t sort);

// The operator steps, writing into result (whose Type is the checked result type).
void EvaluateUnary(std::uint8_t op, const TExpToken& operand, TExpToken& result);
void EvaluateBinary(std::uint8_t op, const TExpToken& left, const TExpToken& right,
                    std::uint16_t language, std::uint16_t sort, TExpToken& result);
// "=" or "<>" of two strings, comparing prefixLength bytes (0: the whole strings), optionally
// without regard to case.
void EvaluateStringComparison(std::uint8_t op, std::int32_t prefixLength, bool caseInsensitive,
                              std::uint16_t language, std::uint16_t sort, TExpToken& result,
                              const TExpToken& right, const TExpToken& left);

// Converts value's number, date or timestamp (of fromType) to target's type and scale, in place,
// and gives value target's type, subtype, size and scale. False, leaving value unchanged, for a
// number outside the target's range or a pair that does not convert.
bool ConvertNumericValue(TExpToken& value, std::uint8_t fromType, const TExpToken& target);

// Writes a boolean result (normalised) and clears the null flag.
void SetBooleanResult(TExpToken& result, bool value);
// Makes result NULL: null flag set, every byte of its buffer zero.
void SetNullResult(TExpToken& result);
// Raises 11016 (insufficient memory) for a text value of that many bytes: a node's value and
// size are 32-bit, and a REPLACE inside a REPLACE multiplies the length of its text.
void CheckTextLength(std::size_t length);

}  // namespace koralind::engine
