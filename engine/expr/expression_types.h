#pragma once

#include <cstdint>

namespace koralind::engine {

// The fixed type rules of the expression language. Types are field type numbers; 0 is the
// untyped NULL literal. A memo (BLOB of subtype 22) counts as a string wherever a string is
// accepted; another BLOB only where BLOB is named.

bool IsStringOrMemo(std::uint8_t type, std::uint8_t subtype);
// smallint, integer, float, BCD, word.
bool IsNumericType(std::uint8_t type);
// smallint, integer, word: the types computed as 32-bit integers.
bool IsIntegerType(std::uint8_t type);
// date, time, timestamp.
bool IsDateTimeType(std::uint8_t type);

// Whether an ordering comparison accepts the two types (equality accepts these pairs too).
bool OrderingCompatibleTypes(std::uint8_t leftType, std::uint8_t leftSubtype,
                             std::uint8_t rightSubtype, std::uint8_t rightType);
// Whether a binary operator accepts the right operand after the left one. Asymmetric: a NULL
// literal or a bytes value on the left is compatible with nothing.
bool TypesCompatible(std::uint8_t op, std::uint8_t leftType, std::uint8_t leftSubtype,
                     std::uint8_t rightSubtype, std::uint8_t rightType);
// Result type of a binary operator (comparisons, AND and OR give boolean).
std::uint8_t ResultType(std::uint8_t op, std::uint8_t leftType, std::uint8_t rightType);
std::uint8_t ResultSubtype(std::uint8_t op, std::uint8_t leftType, std::uint8_t leftSubtype,
                           std::uint8_t rightType, std::uint8_t rightSubtype);

bool UnaryOperandAllowed(std::uint8_t op, std::uint8_t operandType);
std::uint8_t UnaryResultType(std::uint8_t op, std::uint8_t operandType);
std::uint8_t UnaryResultSubtype(std::uint8_t op, std::uint8_t operandSubtype);

// Whether CAST may convert a value of source type to target type.
bool ConversionAllowed(std::uint8_t target, std::uint8_t source);

// The six comparison operators.
bool IsComparisonOperator(std::uint8_t op);

}  // namespace koralind::engine
