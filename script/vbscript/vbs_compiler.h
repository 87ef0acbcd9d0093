#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <vector>

#include "script/vbscript/vbs_ast.h"
#include "script/vbscript/vbs_code.h"
#include "script/vbscript/vbs_interpreter.h"

namespace koralind::script::vbscript {

// Turns a syntax tree into compiled code (vbs_code.h). Inside a routine, the names it declares
// (its parameters, Dim and Const names, and its own name as a Function's result) mean the same
// slot in every call: they are bound now. Every other name is looked up as it runs, since a
// global, a routine, a member or a host's item of that name may come or go (ExecuteGlobal,
// AddNamedItem), and a routine's undeclared names stand for a global when one exists.
//
// Statements are all compiled. Expressions over literals, bound slots, operators, calls of
// named routines and members read from a named object are compiled; the others (other members
// of objects, New, Me, names looked up as they run) are evaluated over the syntax tree, where
// their lookup is kept.
struct Interpreter::Compiler {
    // proc: the routine whose body is compiled; null for top-level code and text that Execute
    // runs, whose names are all looked up as they run.
    explicit Compiler(const Procedure* proc) : proc_(proc) {}

    BlockCode CompileBlock(const Block& block) const;
    ExprCodePtr CompileExpression(const Expr& expr) const;

    // The indexes of an element (at most 8, first dimension first); a left-out one raises.
    static void EvalIndexes(Interpreter& vm, Frame& frame, const std::vector<ExprCodePtr>& indexes,
                            std::array<std::int32_t, 8>& at);

    // --- expression nodes (vbs_compiled_expressions.cpp)
    struct Constant;
    struct TreeWalk;
    struct SlotRead;
    struct ElementRead;
    template <Op kOp, typename Left, typename Right>
    struct BinaryOp;
    struct UnaryOp;
    struct RoutineArgs;
    struct NamedCall;
    struct SelfCall;
    struct MemberRead;

    // --- statement nodes (vbs_compiled_statements.cpp)
    struct Declaration;
    struct Exit;
    struct AssignSlot;
    template <Op kOp>
    struct AccumulateSlot;
    struct AssignElement;
    struct AssignAny;
    struct CallStatement;
    struct IfCode;
    struct SelectCode;
    struct DoCode;
    struct ForCode;
    struct ForEachCode;
    struct WithCode;

private:
    std::unique_ptr<StmtCode> Statement(const Stmt& stmt) const;
    std::unique_ptr<StmtCode> Assignment(const AssignStmt& stmt) const;
    ExprCodePtr Binary(const BinaryExpr& expr) const;
    template <Op kOp>
    ExprCodePtr MakeBinary(const BinaryExpr& expr) const;
    // What a binary node reads in place: a bound slot, a literal, or neither.
    enum class OperandKind : std::uint8_t { Any, Slot, Constant };
    OperandKind KindOf(const Expr& expr) const;
    static const Expr& Unparenthesized(const Expr& expr);
    static const NameExpr& NameOf(const Expr& expr);
    ExprCodePtr Call(const CallExpr& expr) const;
    // The slot the name stands for in every call of the routine, or -1.
    int BoundSlot(const NameExpr& name) const;
    // A bound slot that an assignment may write (no Const).
    bool WritableSlot(int slot) const;

    const Procedure* proc_;
};

}  // namespace koralind::script::vbscript
