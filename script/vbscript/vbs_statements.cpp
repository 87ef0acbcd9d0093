// Statements of the interpreter and what an error in one does.

#include <array>
#include <cmath>
#include <utility>

#include "platform/variant_array.h"
#include "platform/variant_compare.h"
#include "platform/variant_convert.h"
#include "platform/variant_logic.h"
#include "platform/variant_ops.h"
#include "script/vbscript/vbs_builtins.h"
#include "script/vbscript/vbs_fast_paths.h"
#include "script/vbscript/vbs_interpreter.h"
#include "script/vbscript/vbs_objects.h"
#include "script/vbscript/vbs_run_errors.h"

namespace koralind::script::vbscript {

using namespace fast;
using platform::varByRef;
using platform::varVariant;

// --- errors ---

// An error outside any statement: reported, and the run ends whatever the answer.
[[noreturn]] void Interpreter::Report(VbsError& error) {
    lastError_ = error;
    AskToContinue(error);
    aborting_ = true;
    throw ScriptAbort{};
}

void Interpreter::HandleStatementError(VbsError& error, const Stmt& stmt, Frame& frame) {
    if (!error.HasPosition()) error.SetPosition(stmt.line, stmt.column);
    if (aborting_) throw ScriptAbort{};
    if (frame.resumeNext) {
        err_.number = error.Number();
        err_.description = error.Description();
        err_.source = error.Source();
        err_.helpFile = error.HelpFile;
        err_.helpContext = static_cast<std::int32_t>(error.HelpContext);
        return;
    }
    for (const Frame* outer = frame.isEntry ? nullptr : frame.caller; outer != nullptr;
         outer = outer->isEntry ? nullptr : outer->caller) {
        if (outer->resumeNext) throw error;
    }
    lastError_ = error;
    if (AskToContinue(error)) return;
    aborting_ = true;
    throw ScriptAbort{};
}

// --- statements ---

// A stop from outside is reported once, as the run's error; a Shutdown ends the run silently.
void Interpreter::StopHere() {
    const StopCause cause = stopRequest_.Cause();
    if (cause != StopCause::None && !aborting_) {
        AskToContinue(VbsError(kStopScode, StopMessage(cause), kRuntimeErrorSource));
    }
    aborting_ = true;
    throw ScriptAbort{};
}

Flow Interpreter::ExecBlock(const Block& block, Frame& frame) {
    for (const StmtPtr& stmt : block) {
        CheckStop();
        Flow flow;
        try {
            flow = ExecStmt(*stmt, frame);
        } catch (ScriptAbort&) {
            throw;
        } catch (...) {
            VbsError error = CurrentError();
            HandleStatementError(error, *stmt, frame);
            continue;
        }
        if (flow != Flow::Normal) return flow;
    }
    return Flow::Normal;
}

Flow Interpreter::ExecStmt(const Stmt& stmt, Frame& frame) {
    switch (stmt.kind) {
        case StmtKind::Assign:
            Assign(static_cast<const AssignStmt&>(stmt), frame);
            return Flow::Normal;
        case StmtKind::Call:
            ExecCall(static_cast<const CallStmt&>(stmt), frame);
            return Flow::Normal;
        case StmtKind::Dim:
            ExecDim(static_cast<const DimStmt&>(stmt), frame);
            return Flow::Normal;
        case StmtKind::ReDim:
            ExecReDim(static_cast<const ReDimStmt&>(stmt), frame);
            return Flow::Normal;
        case StmtKind::Erase:
            ExecErase(static_cast<const EraseStmt&>(stmt), frame);
            return Flow::Normal;
        case StmtKind::Const:
            ExecConst(static_cast<const ConstStmt&>(stmt), frame);
            return Flow::Normal;
        case StmtKind::If:
            return ExecIf(static_cast<const IfStmt&>(stmt), frame);
        case StmtKind::Select:
            return ExecSelect(static_cast<const SelectStmt&>(stmt), frame);
        case StmtKind::Do:
            return ExecDo(static_cast<const DoStmt&>(stmt), frame);
        case StmtKind::For:
            return ExecFor(static_cast<const ForStmt&>(stmt), frame);
        case StmtKind::ForEach:
            return ExecForEach(static_cast<const ForEachStmt&>(stmt), frame);
        case StmtKind::Exit:
            switch (static_cast<const ExitStmt&>(stmt).what) {
                case ExitStmt::What::Do:
                    return Flow::ExitDo;
                case ExitStmt::What::For:
                    return Flow::ExitFor;
                case ExitStmt::What::Procedure:
                    return Flow::ExitProcedure;
            }
            return Flow::Normal;
        case StmtKind::With:
            return ExecWith(static_cast<const WithStmt&>(stmt), frame);
        case StmtKind::OnError:
            ExecOnError(static_cast<const OnErrorStmt&>(stmt), frame);
            return Flow::Normal;
        case StmtKind::Nop:
            return Flow::Normal;
    }
    return Flow::Normal;
}

Flow Interpreter::ExecIf(const IfStmt& stmt, Frame& frame) {
    for (const auto& [condition, body] : stmt.branches) {
        if (Truth(Eval(*condition, frame))) return ExecBlock(body, frame);
    }
    return ExecBlock(stmt.elseBlock, frame);
}

Flow Interpreter::ExecSelect(const SelectStmt& stmt, Frame& frame) {
    const Variant subject = DefaultValue(Eval(*stmt.subject, frame));
    for (const CaseClause& clause : stmt.clauses) {
        bool matched = clause.tests.empty();
        for (const CaseTest& test : clause.tests) {
            const Variant first = DefaultValue(Eval(*test.first, frame));
            switch (test.kind) {
                case CaseTest::Kind::Value:
                    matched = Truth(Operate(Op::Eq, subject, first));
                    break;
                case CaseTest::Kind::Compare:
                    matched = Truth(Operate(test.op, subject, first));
                    break;
                case CaseTest::Kind::Range: {
                    const Variant last = DefaultValue(Eval(*test.last, frame));
                    matched = Truth(Operate(Op::Ge, subject, first)) &&
                              Truth(Operate(Op::Le, subject, last));
                    break;
                }
            }
            if (matched) break;
        }
        if (matched) return ExecBlock(clause.body, frame);
    }
    return Flow::Normal;
}

Flow Interpreter::ExecDo(const DoStmt& stmt, Frame& frame) {
    using Test = DoStmt::Test;
    while (true) {
        CheckStop();
        if (stmt.test == Test::WhileBefore && !Truth(Eval(*stmt.condition, frame))) break;
        if (stmt.test == Test::UntilBefore && Truth(Eval(*stmt.condition, frame))) break;
        const Flow flow = ExecBlock(stmt.body, frame);
        if (flow == Flow::ExitDo) break;
        if (flow != Flow::Normal) return flow;
        if (stmt.test == Test::WhileAfter && !Truth(Eval(*stmt.condition, frame))) break;
        if (stmt.test == Test::UntilAfter && Truth(Eval(*stmt.condition, frame))) break;
    }
    return Flow::Normal;
}

Flow Interpreter::ExecFor(const ForStmt& stmt, Frame& frame) {
    const Variant from = DefaultValue(Eval(*stmt.from, frame));
    const Variant to = DefaultValue(Eval(*stmt.to, frame));
    const Variant step =
        stmt.step ? DefaultValue(Eval(*stmt.step, frame)) : Variant::FromSmallint(1);
    const auto& variable = static_cast<const NameExpr&>(*stmt.variable);
    const bool ascending = !Truth(Operate(Op::Lt, step, Variant::FromSmallint(0)));
    const Op stopTest = ascending ? Op::Gt : Op::Lt;
    AssignName(variable, {}, from, false, frame);
    Flow fast = Flow::Normal;
    if (ForFastPath(stmt, frame, to, step, fast)) return fast;
    while (true) {
        CheckStop();
        Variant* counter = VariableRef(variable, frame, false);
        const Variant current =
            counter != nullptr ? GetRefVariant(*counter) : EvalName(variable, frame);
        if (Truth(Operate(stopTest, current, to))) break;
        const Flow flow = ExecBlock(stmt.body, frame);
        if (flow == Flow::ExitFor) break;
        if (flow != Flow::Normal) return flow;
        counter = VariableRef(variable, frame, false);
        const Variant now =
            counter != nullptr ? GetRefVariant(*counter) : EvalName(variable, frame);
        AssignName(variable, {}, Operate(Op::Add, now, step), false, frame);
    }
    return Flow::Normal;
}

Flow Interpreter::ExecForEach(const ForEachStmt& stmt, Frame& frame) {
    Variant collection = Eval(*stmt.collection, frame);
    if (platform::VarIsObject(collection)) {
        const IDispatchRef dispatch = VariantDispatch(collection);
        if (!dispatch) RaiseRuntime(kErrObjectRequired);
        Variant items;
        ExcepInfo info;
        const HRESULT hr = dispatch->Invoke(kDispIdNewEnum, DISPATCH_METHOD | DISPATCH_PROPERTYGET,
                                            {}, &items, &info);
        if (Failed(hr) || !platform::VarIsArray(items)) RaiseRuntime(kErrNotCollection);
        collection = std::move(items);
    }
    if (!platform::VarIsArray(collection)) RaiseRuntime(kErrNotCollection);
    const auto& variable = static_cast<const NameExpr&>(*stmt.variable);
    const std::vector<Variant> elements = GetRefVariant(collection).ArrayValue().Elements();
    for (const Variant& element : elements) {
        CheckStop();
        AssignName(variable, {}, element, platform::VarIsObject(element), frame);
        const Flow flow = ExecBlock(stmt.body, frame);
        if (flow == Flow::ExitFor) break;
        if (flow != Flow::Normal) return flow;
    }
    return Flow::Normal;
}

Flow Interpreter::ExecWith(const WithStmt& stmt, Frame& frame) {
    frame.withObjects.push_back(Eval(*stmt.object, frame));
    struct Pop {
        Frame& frame;
        ~Pop() { frame.withObjects.pop_back(); }
    } pop{frame};
    return ExecBlock(stmt.body, frame);
}

Variant Interpreter::MakeArray(const std::vector<ExprPtr>& bounds, Frame& frame) {
    std::vector<platform::VarArrayBound> dims;
    for (const ExprPtr& bound : bounds) {
        const std::int32_t high = platform::VarToInteger(DefaultValue(Eval(*bound, frame)));
        if (high < -1) RaiseRuntime(kErrSubscript);
        dims.push_back({0, high});
    }
    if (dims.empty()) dims.push_back({0, -1});
    return platform::VarArrayCreate(dims, varVariant);
}

void Interpreter::ExecDim(const DimStmt& stmt, Frame& frame) {
    for (const DimVar& var : stmt.vars) {
        if (!var.isArray) continue;
        Variant* slot = VariableRef(static_cast<const NameExpr&>(*var.target), frame, true);
        GetRefVariant(*slot) = MakeArray(var.bounds, frame);
    }
}

void Interpreter::ExecReDim(const ReDimStmt& stmt, Frame& frame) {
    for (const DimVar& var : stmt.vars) {
        if (var.target->kind != ExprKind::Name) RaiseRuntime(kErrTypeMismatch);
        Variant* slot = VariableRef(static_cast<const NameExpr&>(*var.target), frame, true);
        Variant& target = GetRefVariant(*slot);
        Variant fresh = MakeArray(var.bounds, frame);
        if (!stmt.preserve || !platform::VarIsArray(target)) {
            target = std::move(fresh);
            continue;
        }
        const int dims = platform::VarArrayDimCount(target);
        if (dims != platform::VarArrayDimCount(fresh)) RaiseRuntime(kErrSubscript);
        for (int d = 1; d < dims; ++d) {
            if (platform::VarArrayHighBound(target, d) != platform::VarArrayHighBound(fresh, d) ||
                platform::VarArrayLowBound(target, d) != 0) {
                RaiseRuntime(kErrSubscript);
            }
        }
        platform::VarArrayRedim(target, platform::VarArrayHighBound(fresh, dims));
    }
}

void Interpreter::ExecErase(const EraseStmt& stmt, Frame& frame) {
    for (const ExprPtr& expr : stmt.targets) {
        if (expr->kind != ExprKind::Name) RaiseRuntime(kErrTypeMismatch);
        Variant* slot = VariableRef(static_cast<const NameExpr&>(*expr), frame, true);
        if (slot == nullptr) RaiseRuntime(kErrTypeMismatch);
        Variant& target = GetRefVariant(*slot);
        if (!platform::VarIsArray(target)) RaiseRuntime(kErrTypeMismatch);
        const platform::VariantArray& array = target.ArrayValue();
        std::vector<platform::VarArrayBound> bounds;
        for (int d = 1; d <= array.DimCount(); ++d) bounds.push_back(array.Bound(d));
        target = platform::VarArrayCreate(bounds, array.ElementType());
    }
}

void Interpreter::ExecConst(const ConstStmt& stmt, Frame& frame) {
    for (const auto& [target, valueExpr] : stmt.items) {
        Variant value = Eval(*valueExpr, frame);
        const auto& name = static_cast<const NameExpr&>(*target);
        if (frame.proc == nullptr) {
            NameResolver::GlobalVar& global = names_.Global(names_.DeclareGlobal(name.name));
            global.value = std::move(value);
            global.isConst = true;
        } else {
            *VariableRef(name, frame, false) = std::move(value);
        }
    }
}

void Interpreter::ExecOnError(const OnErrorStmt& stmt, Frame& frame) {
    frame.resumeNext = stmt.resumeNext;
    err_ = ErrState{};
}

// A For loop whose end, step and counter are Integers or Longs in a variable runs on machine
// integers. The counter is read back after every pass, since the body may change it; once it
// holds anything else, the loop goes on the general way (false).
bool Interpreter::ForFastPath(const ForStmt& stmt, Frame& frame, const Variant& to,
                              const Variant& step, Flow& result) {
    if (!IsSmallInteger(to.VarType()) || !IsSmallInteger(step.VarType())) return false;
    const auto& variable = static_cast<const NameExpr&>(*stmt.variable);
    Variant* slot = VariableRef(variable, frame, false);
    if (slot == nullptr) return false;
    const std::int64_t end = SmallIntegerValue(to);
    const std::int64_t increment = SmallIntegerValue(step);
    const bool smallStep = step.VarType() == varSmallint;
    while (true) {
        CheckStop();
        Variant& counter = Deref(*slot);
        if (!IsSmallInteger(counter.VarType())) return false;
        const std::int64_t current = SmallIntegerValue(counter);
        if (increment >= 0 ? current > end : current < end) break;
        const Flow flow = ExecBlock(stmt.body, frame);
        if (flow == Flow::ExitFor) break;
        if (flow != Flow::Normal) {
            result = flow;
            return true;
        }
        Variant& after = Deref(*slot);
        if (IsSmallInteger(after.VarType())) {
            after = FitInteger(SmallIntegerValue(after) + increment,
                               smallStep && after.VarType() == varSmallint);
        } else {
            after = Operate(Op::Add, after, step);
        }
    }
    result = Flow::Normal;
    return true;
}

}  // namespace koralind::script::vbscript
