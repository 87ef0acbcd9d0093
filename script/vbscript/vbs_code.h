#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "platform/variant.h"
#include "script/vbscript/vbs_ast.h"

namespace koralind::script::vbscript {

// The compiled form the interpreter runs: each statement and expression of a routine becomes a
// node that knows what it does before it runs. Names a routine declares are read straight from
// their frame slot; names whose meaning can change while the script runs (globals, routines,
// members of Me and of the host's items, variables Execute makes) keep the lookup kept in the
// syntax tree, which the nodes reach through their source node.

class Interpreter;
struct Frame;

enum class Flow : std::uint8_t { Normal, ExitDo, ExitFor, ExitProcedure };

// What EvalInteger answers, small enough to come back in registers.
struct IntegerValue {
    std::int64_t value = 0;
    bool ok = false;
    bool small = false;  // an Integer rather than a Long
};

class ExprCode {
public:
    virtual ~ExprCode() = default;
    virtual platform::Variant Eval(Interpreter& vm, Frame& frame) const = 0;
    // The value as a condition (If, Do While): a comparison answers without making a Variant.
    virtual bool Test(Interpreter& vm, Frame& frame) const;
    // Integer arithmetic over slots and literals, without a Variant for each step: not ok when a
    // step is no Integer or Long (small: every step an Integer). It reads nothing that has
    // effects, so that the caller may evaluate the expression the general way after that.
    virtual IntegerValue EvalInteger(Interpreter&, Frame&) const { return {}; }
    // False where EvalInteger can never answer (a call, a member, a text): callers do not ask.
    bool AnswersIntegers() const { return answersIntegers_; }

protected:
    bool answersIntegers_ = false;
};
using ExprCodePtr = std::unique_ptr<ExprCode>;

class StmtCode {
public:
    explicit StmtCode(const Stmt& source) : source_(source) {}
    virtual ~StmtCode() = default;
    virtual Flow Exec(Interpreter& vm, Frame& frame) const = 0;
    // Where an error in the statement is reported.
    const Stmt& Source() const { return source_; }

private:
    const Stmt& source_;
};

struct BlockCode {
    std::vector<std::unique_ptr<StmtCode>> statements;
};

}  // namespace koralind::script::vbscript
