// Running compiled statements, what an error in one does, and the declarations.

#include <array>
#include <cmath>
#include <utility>

#include "platform/variant_array.h"
#include "platform/variant_compare.h"
#include "platform/variant_convert.h"
#include "platform/variant_logic.h"
#include "platform/variant_ops.h"
#include "script/vbscript/vbs_builtins.h"
#include "script/vbscript/vbs_compiler.h"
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
    // Set before the throw, so that an error handled while the run unwinds ends in ScriptAbort
    // again.
    aborting_ = true;
    throw ScriptAbort{};
}

// Returning means the run may go on after stmt, throwing error hands it to a calling frame, and
// ScriptAbort ends the run.
void Interpreter::HandleStatementError(VbsError& error, const Stmt& stmt, Frame& frame) {
    // The innermost statement sets the position. An error passed on to a caller already has one,
    // so it keeps pointing at the place of the failure, not at the call.
    if (!error.HasPosition()) error.SetPosition(stmt.line, stmt.column);
    // Tested before resumeNext, so On Error Resume Next cannot keep an ending run alive. This also
    // turns back a ScriptAbort that CurrentError made into a native exception.
    if (aborting_) throw ScriptAbort{};
    if (frame.resumeNext) {
        err_.number = error.Number();
        err_.description = error.Description();
        err_.source = error.Source();
        err_.helpFile = error.HelpFile;
        err_.helpContext = static_cast<std::int32_t>(error.HelpContext);
        return;
    }
    // Looks for a caller that resumes, up to and including the nearest entry frame but not past
    // it. If A has On Error Resume Next and calls B, which calls C, an error in C is thrown on; A
    // then fills err_ and goes on after its call, and the rest of C and B is skipped.
    for (const Frame* outer = frame.isEntry ? nullptr : frame.caller; outer != nullptr;
         outer = outer->isEntry ? nullptr : outer->caller) {
        if (outer->resumeNext) throw error;
    }
    lastError_ = error;
    // No frame in reach resumes. A true answer goes on after the statement with err_ left as it
    // was.
    if (AskToContinue(error)) return;
    aborting_ = true;
    throw ScriptAbort{};
}

// --- statements ---

// A stop from outside is reported once, as the run's error; a Shutdown ends the run silently.
void Interpreter::StopHere(const Stmt& at) {
    const StopCause cause = stopRequest_.Cause();
    // Once aborting_ is set, a later call only throws, which keeps the report to one. The answer
    // of AskToContinue changes nothing here.
    if (cause != StopCause::None && !aborting_) {
        VbsError error(kStopScode, StopMessage(cause), kRuntimeErrorSource);
        error.SetPosition(at.line, at.column);
        AskToContinue(error);
    }
    aborting_ = true;
    throw ScriptAbort{};
}

// Call it inside a catch block only, as CurrentError needs an exception in flight.
void Interpreter::StatementFailed(const Stmt& stmt, Frame& frame) {
    VbsError error = CurrentError();
    HandleStatementError(error, stmt, frame);
}

// Compiles anew on each call and replaces proc.code. The reference returned lives only as long as
// that code is shared by someone, so a second Compile of the same procedure can end it.
const BlockCode& Interpreter::Compile(const Procedure& proc) {
    proc.code = std::make_shared<const BlockCode>(Compiler(&proc).CompileBlock(proc.body));
    return *proc.code;
}

// The casts rely on kind matching the real type of the statement. Other kinds do nothing.
void Interpreter::ExecDeclaration(const Stmt& stmt, Frame& frame) {
    switch (stmt.kind) {
        case StmtKind::Dim:
            ExecDim(static_cast<const DimStmt&>(stmt), frame);
            return;
        case StmtKind::ReDim:
            ExecReDim(static_cast<const ReDimStmt&>(stmt), frame);
            return;
        case StmtKind::Erase:
            ExecErase(static_cast<const EraseStmt&>(stmt), frame);
            return;
        case StmtKind::Const:
            ExecConst(static_cast<const ConstStmt&>(stmt), frame);
            return;
        case StmtKind::OnError:
            ExecOnError(static_cast<const OnErrorStmt&>(stmt), frame);
            return;
        default:
            return;
    }
}

// Bounds are highest indexes and each dimension starts at 0: a bound of 4 gives {0, 4}, five
// elements. A bound of -1 gives an empty dimension, anything lower raises kErrSubscript, and no
// bounds at all give one empty dimension.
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
        const auto& name = static_cast<const NameExpr&>(*var.target);
        Variant* slot = VariableRef(name, frame, true);
        GetRefVariant(*slot) = MakeArray(var.bounds, frame);
        // Only globals are marked at run time; IsFixedArray finds the answer for locals and class
        // fields in their declarations. An array declared without bounds stays open to ReDim.
        if (name.binding.kind == BindingKind::Global && !var.bounds.empty()) {
            names_.Global(name.binding.index).isFixedArray = true;
        }
    }
}

bool Interpreter::IsFixedArray(const NameExpr& name, Frame& frame) {
    // The binding must be resolved before its kind and index are read.
    names_.EnsureResolved(name, frame);
    const Binding& binding = name.binding;
    switch (binding.kind) {
        case BindingKind::Local:
            return frame.proc->fixedArraySlots[binding.index];
        case BindingKind::Global:
            return names_.Global(binding.index).isFixedArray;
        case BindingKind::ClassField:
            for (const ClassMember& member : frame.me->Decl().members) {
                if (member.fieldIndex == binding.index) return !member.fieldBounds.empty();
            }
            return false;
        default:
            return false;
    }
}

void Interpreter::ExecReDim(const ReDimStmt& stmt, Frame& frame) {
    for (const DimVar& var : stmt.vars) {
        if (var.target->kind != ExprKind::Name) RaiseRuntime(kErrTypeMismatch);
        // Before the bounds are read: ReDim a("abc") of a fixed array is error 10 as well.
        if (IsFixedArray(static_cast<const NameExpr&>(*var.target), frame)) {
            RaiseRuntime(kErrArrayLocked);
        }
        Variant* slot = VariableRef(static_cast<const NameExpr&>(*var.target), frame, true);
        Variant& target = GetRefVariant(*slot);
        // Built in full before target is changed, so a bad bound leaves the old array as it was.
        Variant fresh = MakeArray(var.bounds, frame);
        // Preserve on a variable that holds no array yet works like a plain ReDim.
        if (!stmt.preserve || !platform::VarIsArray(target)) {
            target = std::move(fresh);
            continue;
        }
        const int dims = platform::VarArrayDimCount(target);
        if (dims != platform::VarArrayDimCount(fresh)) RaiseRuntime(kErrSubscript);
        // With Preserve only the last dimension may change: from (2, 3) to (2, 5) passes, to (4,
        // 3) raises kErrSubscript. From here on, fresh serves only for its bounds.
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
        // Shape and element type are taken from the old array before the assignment replaces it,
        // so a (2, 3) array comes back as (2, 3) with new elements.
        std::vector<platform::VarArrayBound> bounds;
        for (int d = 1; d <= array.DimCount(); ++d) bounds.push_back(array.Bound(d));
        target = platform::VarArrayCreate(bounds, array.ElementType());
    }
}

void Interpreter::ExecConst(const ConstStmt& stmt, Frame& frame) {
    for (const auto& [target, valueExpr] : stmt.items) {
        Variant value = Eval(*valueExpr, frame);
        const auto& name = static_cast<const NameExpr&>(*target);
        // No procedure means script-level code: the name becomes a global marked isConst. The
        // value is evaluated before that, so a failing expression leaves its own name unmarked
        // while earlier items stay set.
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
    // The mode belongs to this frame alone; callers keep theirs. Both forms clear err_, so a
    // script has to read Err before its next On Error statement.
    frame.resumeNext = stmt.resumeNext;
    err_ = ErrState{};
}

}  // namespace koralind::script::vbscript
