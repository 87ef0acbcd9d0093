#pragma once

#include <cstdint>
#include <memory>
#include <span>

#include "script/delphi/cell.h"
#include "script/delphi/delphi_host.h"
#include "script/dispatch.h"

namespace koralind::script::delphi {

// The Variant side of the virtual machine's operators: what an instruction does when its operands
// leave the integer fast path.

// a := a op b for the arithmetic and logical opcodes (opAdd .. opAnd, opDivide, opAddTo,
// opSubFrom), by the platform's Variant operations; two Booleans give a Boolean for or, xor, and.
void VariantBinary(std::int32_t opcode, Cell& a, const Cell& b);
// a := op a for opNeg and opNot.
void VariantUnary(std::int32_t opcode, Cell& a);

// The ordering comparisons (opGe, opLe, opGt, opLt and their skips) by the platform's Variant
// comparison.
enum class Relation { Ge, Le, Gt, Lt };
bool VariantRelation(Relation relation, const Cell& a, const Cell& b);

// The equality rule of opEq, opNe, opSkipEq and opSkipNe: Null = 0 is True, Empty = 0 is False.
bool EqualByRule(const Cell& a, const Cell& b, const DelphiHost* host);

// Integer division and remainder, raising the division error for a zero divisor and for the one
// quotient that does not fit (-2147483648 div -1).
std::int32_t IntegerDiv(std::int32_t a, std::int32_t b);
std::int32_t IntegerMod(std::int32_t a, std::int32_t b);

// The dispatch interface of a value (QXVarToInterface): null for a value that is no object.
std::shared_ptr<IDispatch> DispatchOf(const Cell& value);

// The indexing rule. Read: target := container[indexes] (a dispatch or string container uses only
// the first index). Store: container[indexes] := value.
void IndexRead(const Cell& container, std::span<const Cell* const> indexes, Cell& target);
void IndexStore(Cell& container, std::span<const Cell* const> indexes, const Cell& value);

}  // namespace koralind::script::delphi
