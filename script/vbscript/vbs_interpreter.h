#pragma once

#include <array>
#include <atomic>
#include <cstdint>
#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "platform/variant.h"
#include "script/dispatch.h"
#include "script/dispatch_ref.h"
#include "script/script_error.h"
#include "script/script_stop.h"
#include "script/vbscript/vbs_ast.h"
#include "script/vbscript/vbs_code.h"
#include "script/vbscript/vbs_error.h"
#include "script/vbscript/vbs_frame.h"
#include "script/vbscript/vbs_name_resolver.h"
#include "script/vbscript/vbs_script_objects.h"
#include "script/vbscript/vbs_slot_stack.h"

namespace koralind::script::vbscript {

using platform::Variant;

class ClassInstance;
class ErrObject;
class ScriptDispatch;
struct BuiltinInfo;

// What MsgBox and InputBox ask of the host.
struct MsgBoxRequest {
    std::string prompt;
    std::int32_t buttons = 0;  // vbOKOnly, vbYesNo, ... plus icon and default-button flags
    std::string title;
};

struct InputBoxRequest {
    std::string prompt;
    std::string title;
    std::string defaultText;
};

struct VbsPrompts {
    // The button pressed (vbOK, vbCancel, vbYes, ...).
    std::function<std::int32_t(const MsgBoxRequest&)> msgBox;
    // The text entered; nothing when the user cancelled.
    std::function<std::optional<std::string>(const InputBoxRequest&)> inputBox;
};

// The prompts of every interpreter that has none of its own: the application installs its
// dialogs here at start-up. Without any, MsgBox answers vbOK and InputBox Empty.
void SetDefaultVbsPrompts(VbsPrompts prompts);
const VbsPrompts& DefaultVbsPrompts();

// Settings of one interpreter.
struct VbsOptions {
    // Nested calls of script routines beyond this raise "Out of stack space" (28).
    int maxCallDepth = 400;
};

// Returns true to go on with the statement after the failing one.
using VbsErrorCallback = std::function<bool(const VbsError& error)>;

// The VBScript interpreter: the units it has loaded, their global namespace (NameResolver), and
// the run of their compiled code (vbs_code.h). Expressions whose meaning is known only as they run
// are evaluated over the syntax tree.
class Interpreter : public std::enable_shared_from_this<Interpreter> {
public:
    explicit Interpreter(VbsOptions options = {});
    ~Interpreter();
    Interpreter(const Interpreter&) = delete;
    Interpreter& operator=(const Interpreter&) = delete;

    // --- loading and running ---
    // Declares a unit's globals, routines and classes, then runs its top-level code. Raises
    // ScriptAbort when an error was not taken up; VbsError never leaves.
    void LoadAndRun(std::unique_ptr<ScriptUnit> unit);
    void AddNamedItem(const std::string& name, IDispatchRef dispatch, bool globalMembers);

    // A global routine called from outside (dispatch order: last argument first). Errors are
    // handled as in LoadAndRun: DISP_E_EXCEPTION when the call ended in one,
    // DISP_E_UNKNOWNNAME when the name is no routine.
    HRESULT CallGlobal(const std::string& name, std::span<Variant> args, Variant& result);
    // Raises VbsError for a compilation error; reports run-time errors like LoadAndRun.
    HRESULT EvalGlobal(const std::string& text, Variant& result);
    const Procedure* FindGlobalProcedure(const std::string& key) const;
    // A global variable's value; false when the name is no variable.
    bool GetGlobal(const std::string& key, Variant& value) const;
    std::vector<std::string> GlobalVariableNames() const;
    std::vector<std::string> GlobalRoutineNames() const;
    IDispatchRef ScriptObject();

    void SetErrorCallback(VbsErrorCallback callback) { errorCallback_ = std::move(callback); }
    void SetPrompts(VbsPrompts prompts) { prompts_ = std::move(prompts); }
    // Its own prompts, else the default ones.
    const VbsPrompts& Prompts() const {
        return prompts_.msgBox || prompts_.inputBox ? prompts_ : DefaultVbsPrompts();
    }
    // Makes a running script stop before its next statement (from any thread); the run ends
    // with an error that says why.
    void Interrupt() { StopFromOutside(StopCause::Interrupted); }

    // --- used by the objects and the run-time library ---
    struct ErrState {
        std::int32_t number = 0;
        std::string description;
        std::string source;
        std::string helpFile;
        std::int32_t helpContext = 0;
    };
    ErrState& Err() { return err_; }
    IDispatchRef ErrDispatch();

    // Host side of the engine's life. Shutdown refuses every later call from outside and ends
    // the script's objects (their Class_Terminate runs); while a call runs, it stops the script
    // and finishes when the outermost call returns.
    void Shutdown();
    bool Closed() const { return closed_; }
    bool TornDown() const { return tornDown_; }
    // The dictionaries and class instances the scripts made, emptied at shutdown where nothing
    // outside reaches them.
    ScriptObjects& MadeObjects() { return madeObjects_; }
    // Called around every entry into the script from outside; calls may nest.
    void SetEntryHooks(std::function<void()> enter, std::function<void()> leave) {
        onEnter_ = std::move(enter);
        onLeave_ = std::move(leave);
    }

    // A member of a class instance called from outside the script (an entry).
    HRESULT InvokeMember(ClassInstance& instance, int member, std::uint16_t flags,
                         std::span<Variant> args, Variant* result, ExcepInfo* excepInfo);
    void RunTerminate(ClassInstance& instance);
    // Global namespace members for the script dispatch.
    HRESULT InvokeGlobal(const std::string& key, std::uint16_t flags, std::span<Variant> args,
                         Variant* result, ExcepInfo* excepInfo);

    // Execute, ExecuteGlobal and Eval, run in the caller's frame.
    void ExecuteText(const std::string& text, Frame& frame, bool global);
    Variant EvalText(const std::string& text, Frame& frame);
    // CreateObject with a class reference: the host's routine of that name.
    Variant CreateObjectThroughHost(std::span<Variant> args);

    // The value an object stands for in an expression: its default member.
    Variant DefaultValue(const Variant& value);

private:
    // --- units and names ---
    void DeclareUnit(const ScriptUnit& unit);
    void KeepUnit(std::unique_ptr<ScriptUnit>& unit);
    Variant* VariableRef(const NameExpr& name, Frame& frame, bool forWrite);
    // The variable name stands for when it holds an array, else null.
    Variant* ArrayVariable(const NameExpr& name, Frame& frame);
    // Element indexes as integers; false when there are too many for the fast way.
    bool EvalIndexes(const std::vector<ExprPtr>& args, Frame& frame,
                     std::array<std::int32_t, 8>& out);

    // --- statements ---
    // Builds the compiled form (vbs_compiler.h); its nodes are members, with the interpreter's
    // access.
    struct Compiler;
    friend class ExprCode;
    // The routine's compiled body, compiled on its first call.
    const BlockCode& CodeOf(const Procedure& proc) {
        return proc.code ? *proc.code : Compile(proc);
    }
    const BlockCode& Compile(const Procedure& proc);
    // Inline: every loop pass runs a block.
    Flow RunBlock(const BlockCode& block, Frame& frame) {
        for (const std::unique_ptr<StmtCode>& stmt : block.statements) {
            CheckStop(*stmt);
            Flow flow;
            try {
                flow = stmt->Exec(*this, frame);
            } catch (ScriptAbort&) {
                throw;
            } catch (...) {
                StatementFailed(stmt->Source(), frame);
                continue;
            }
            if (flow != Flow::Normal) return flow;
        }
        return Flow::Normal;
    }
    // Inside the handler of the statement's exception: reports it, or goes on with the next
    // statement under On Error Resume Next.
    void StatementFailed(const Stmt& stmt, Frame& frame);
    void HandleStatementError(VbsError& error, const Stmt& stmt, Frame& frame);
    // Dim, ReDim, Erase, Const, On Error and an empty statement.
    void ExecDeclaration(const Stmt& stmt, Frame& frame);
    void ExecDim(const DimStmt& stmt, Frame& frame);
    void ExecReDim(const ReDimStmt& stmt, Frame& frame);
    // Made by Dim with bounds (Dim a(4)), which ReDim may not change.
    bool IsFixedArray(const NameExpr& name, Frame& frame);
    void ExecErase(const EraseStmt& stmt, Frame& frame);
    void ExecConst(const ConstStmt& stmt, Frame& frame);
    void ExecOnError(const OnErrorStmt& stmt, Frame& frame);
    Variant MakeArray(const std::vector<ExprPtr>& bounds, Frame& frame);
    // at: the statement about to run, whose position a stop is reported at (looked up only
    // when one is requested: the check runs before every statement).
    void CheckStop(const StmtCode& at) {
        if (stopRequested_.load(std::memory_order_relaxed)) StopHere(at.Source());
    }
    [[noreturn]] void StopHere(const Stmt& at);
    void StopFromOutside(StopCause cause);

    // --- expressions ---
    Variant Eval(const Expr& expr, Frame& frame);
    Variant EvalName(const NameExpr& name, Frame& frame);
    Variant EvalMember(const MemberExpr& member, Frame& frame);
    Variant EvalCall(const CallExpr& call, Frame& frame);
    // integerTried: TryEvalInteger already failed on expr, which need not try again.
    Variant EvalBinary(const BinaryExpr& expr, Frame& frame, bool integerTried = false);
    bool TryEvalInteger(const Expr& expr, Frame& frame, std::int64_t& value, bool& small);
    Variant EvalUnary(const UnaryExpr& expr, Frame& frame);
    Variant ApplyUnary(Op op, Variant value);
    Variant EvalNew(const NewExpr& expr, Frame& frame);
    Variant EvalMe(const Frame& frame);
    Variant WithObject(const Frame& frame) const;
    Variant Operate(Op op, const Variant& a, const Variant& b);
    bool Truth(const Variant& value);
    // The value an assignment stores: an object for Set, else the value an object stands for.
    Variant AssignedValue(Variant value, bool isSet);
    void AssignTo(const Expr& target, Variant value, bool isSet, Frame& frame);
    void AssignName(const NameExpr& name, std::span<Variant> indexes, Variant value, bool isSet,
                    Frame& frame);
    void StoreVariable(Variant& slot, std::span<Variant> indexes, Variant value, bool isSet);
    Variant CallValue(const Variant& callee, std::span<Variant> args);
    Variant IndexArray(const Variant& array, std::span<Variant> args);

    // Arguments in dispatch order (last first); a plain variable goes by reference.
    // An array element passed as an argument goes by reference to a copy, written back into
    // the array when the call returns (when the array still has that element).
    struct ElementArg {
        Variant* variable;
        std::array<std::int32_t, 8> at;
        std::size_t dims;
        Variant* copy;
    };
    struct ElementArgs {
        std::span<Variant> copies;
        std::vector<ElementArg> passed;
    };
    void EvalArgs(const std::vector<ExprPtr>& args, Frame& frame, std::span<Variant> out,
                  ElementArgs* elements = nullptr);
    // A variable named as an argument: by reference to it; a name that is no variable, its value.
    Variant NameArgument(const NameExpr& name, Frame& frame);
    static void WriteBack(const ElementArgs& elements);
    static bool MayPassElements(const std::vector<ExprPtr>& args);
    Variant CallNamed(const NameExpr& name, std::span<Variant> args, Frame& frame, bool hasArgs);
    Variant CallObjectMember(const Variant& object, const MemberExpr& member,
                             std::span<Variant> args, std::uint16_t flags, Frame& frame);
    void PutObjectMember(const Variant& object, const MemberExpr& member, std::span<Variant> args,
                         Variant value, bool isSet, Frame& frame);
    DispId MemberId(const IDispatchRef& dispatch, const MemberExpr& member);
    void PutDispatch(const IDispatchRef& dispatch, DispId id, std::span<Variant> args,
                     Variant value, bool isSet);
    // The put's outcome, not raised.
    HRESULT InvokePut(const IDispatchRef& dispatch, DispId id, std::span<Variant> args,
                      Variant value, bool isSet, ExcepInfo& info);
    // A failed put of an object's default property that says it has none it can write.
    static bool HasNoWritableDefault(HRESULT code, const ExcepInfo& info);
    // The instance when value holds an object of a class of this interpreter.
    ClassInstance* OwnInstance(const Variant& value) const;
    Variant ObjectOf(const MemberExpr& member, Frame& frame);

    // --- procedures and classes ---
    Variant CallProcedure(const Procedure& proc, ClassInstance* me, std::span<Variant> args,
                          Frame* caller, bool isEntry);
    // Runs a routine whose slots (the slot stack's, parameters first) hold its arguments.
    // Inline, so that a call from compiled code is one function rather than three.
    Variant RunProcedure(const Procedure& proc, ClassInstance* me, Variant* slots, Frame* caller,
                         bool isEntry) {
        Frame frame;
        frame.proc = &proc;
        frame.slots = slots;
        frame.me = me;
        frame.caller = caller;
        frame.isEntry = isEntry || caller == nullptr;
        frame.explicitNames = proc.optionExplicit;
        RunBlock(CodeOf(proc), frame);
        if (!proc.HasResult()) return Variant();
        return std::move(slots[proc.resultSlot]);
    }
    // A method or property read of a script object (a field with arguments is indexed).
    Variant CallClassMember(ClassInstance& instance, int member, std::span<Variant> args,
                            Frame* caller);
    // A member written: args (dispatch order) are the indexes.
    void PutClassMember(ClassInstance& instance, int member, std::span<Variant> args, Variant value,
                        bool isSet, Frame* caller);
    Variant NewInstance(const ClassDecl& decl, Frame* caller);

    // Counts one more level of nested calls (routines, Execute, Eval, default members); beyond
    // the limit "Out of stack space", so that no script can exhaust the machine's stack.
    class DepthGuard {
    public:
        explicit DepthGuard(Interpreter& interpreter) : interpreter_(interpreter) {
            if (interpreter_.callDepth_ >= interpreter_.options_.maxCallDepth) RaiseOutOfStack();
            ++interpreter_.callDepth_;
        }
        ~DepthGuard() { --interpreter_.callDepth_; }
        DepthGuard(const DepthGuard&) = delete;
        DepthGuard& operator=(const DepthGuard&) = delete;

    private:
        [[noreturn]] static void RaiseOutOfStack();
        Interpreter& interpreter_;
    };

    // Runs an entry from outside: counts the nesting, turns errors into an HRESULT.
    template <typename Body>
    HRESULT RunEntry(Body&& body, ExcepInfo* excepInfo);
    [[noreturn]] void Report(VbsError& error);
    // The error callback's answer; an exception it throws is carried and ends the run.
    bool AskToContinue(const VbsError& error);
    void BeginEntry();
    void EndEntry();
    void FinishShutdown();

    VbsOptions options_;
    std::vector<std::unique_ptr<ScriptUnit>> units_;
    NameResolver names_;
    SlotStack slots_;
    int callDepth_ = 0;
    std::atomic<int> entryDepth_{0};
    bool aborting_ = false;
    std::atomic<bool> stopRequested_{false};
    // Why a stop from outside was asked for, and the outermost call's time limit.
    StopRequest stopRequest_;
    std::optional<CallTimeLimit> timeLimit_;
    ErrState err_;
    VbsError lastError_{0, "", ""};
    VbsErrorCallback errorCallback_;
    VbsPrompts prompts_;
    std::shared_ptr<ErrObject> errObject_;
    std::shared_ptr<ScriptDispatch> scriptObject_;
    ScriptObjects madeObjects_;
    bool closed_ = false;
    bool tornDown_ = false;
    bool shutdownPending_ = false;
    // An exception the error callback threw: carried out of the script's frames and thrown again
    // when the outermost call returns.
    std::exception_ptr carried_;
    std::function<void()> onEnter_;
    std::function<void()> onLeave_;
};

}  // namespace koralind::script::vbscript
