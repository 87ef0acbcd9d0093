/*
 * Loads script units, runs them, and carries calls between host and script. Names are declared
 * first, then code is compiled and run against a Frame, with routine calls going through
 * CallProcedure. Calls from outside are bracketed by BeginEntry and EndEntry, which nest through
 * entryDepth_: the outermost pair resets the stop flags, owns the time limit and completes a
 * pending shutdown. Errors travel as exceptions; RunEntry turns them into HRESULTs, while
 * LoadAndRun signals failure with ScriptAbort.
 */
#include "script/vbscript/vbs_interpreter.h"

#include <utility>

#include "platform/convert_error.h"
#include "platform/variant_array.h"
#include "platform/variant_compare.h"
#include "platform/variant_convert.h"
#include "script/vbscript/vbs_compiler.h"
#include "script/vbscript/vbs_lexer.h"
#include "script/vbscript/vbs_objects.h"
#include "script/vbscript/vbs_parser.h"
#include "script/vbscript/vbs_run_errors.h"

namespace koralind::script::vbscript {

namespace {

// The host contract's SCRIPT_E_REPORTED.
constexpr HRESULT kScriptErrorReported = static_cast<HRESULT>(0x80020101u);

}  // namespace

using platform::GetRefVariant;
using platform::varByRef;
using platform::varVariant;

namespace {

// A static inside a function is built on first use, so it is ready even for callers that run
// during static initialization.
VbsPrompts& DefaultPromptsSlot() {
    static VbsPrompts prompts;
    return prompts;
}

}  // namespace

void SetDefaultVbsPrompts(VbsPrompts prompts) {
    DefaultPromptsSlot() = std::move(prompts);
}

const VbsPrompts& DefaultVbsPrompts() {
    // The reference is to the shared slot itself, so a later SetDefaultVbsPrompts changes what its
    // holder sees.
    return DefaultPromptsSlot();
}

Interpreter::Interpreter(VbsOptions options) : options_(options) {}

Interpreter::~Interpreter() {
    // Members are destroyed after this body; if their end leads back to FinishShutdown, it finds
    // the flag and does nothing.
    tornDown_ = true;
}

void Interpreter::Shutdown() {
    // Set at once, even with a script running: from here RunEntry refuses with E_FAIL and
    // LoadAndRun throws before running anything.
    closed_ = true;
    if (entryDepth_.load() > 0) {
        // Releasing the globals now would pull them from under the running script. It is asked to
        // stop instead, and EndEntry finishes the job once the outermost entry ends.
        shutdownPending_ = true;
        stopRequested_ = true;
        return;
    }
    FinishShutdown();
}

// Objects the script still holds end while the interpreter is whole, so that their
// Class_Terminate runs; errors there are not reported. Objects left holding each other are
// emptied once no script can run any more.
void Interpreter::FinishShutdown() {
    if (tornDown_) return;
    // Cleared before objects are released: a Class_Terminate opens and closes an entry of its own,
    // and its EndEntry would otherwise start this method again.
    shutdownPending_ = false;
    errorCallback_ = nullptr;
    names_.ReleaseObjects();
    tornDown_ = true;
    madeObjects_.ReleaseCycles();
}

// The hooks are copied before they run: a hook may end the host's engine, which replaces them.
void Interpreter::BeginEntry() {
    // fetch_add returns the old depth, so 0 means the outermost entry. Nested entries leave the
    // flags alone; clearing them would cancel a stop meant for the script further out.
    if (entryDepth_.fetch_add(1) == 0) {
        stopRequest_.Clear();
        stopRequested_ = false;
        aborting_ = false;
        timeLimit_.emplace([this] { StopFromOutside(StopCause::TimeLimit); });
    }
    if (const std::function<void()> enter = onEnter_) enter();
}

void Interpreter::EndEntry() {
    // The hook runs while the entry still counts, so a Shutdown called from it is put off to the
    // end of this method.
    if (const std::function<void()> leave = onLeave_) leave();
    if (entryDepth_.load() == 1) timeLimit_.reset();
    if (entryDepth_.fetch_sub(1) != 1) return;
    aborting_ = false;
    stopRequested_ = false;
    // Comes before the rethrow below, which leaves the method and would skip it.
    if (shutdownPending_) FinishShutdown();
    if (carried_) {
        // Moved to a local and cleared first, so that a later entry does not throw the same
        // exception again.
        std::exception_ptr carried = std::move(carried_);
        carried_ = nullptr;
        std::rethrow_exception(carried);
    }
}

void Interpreter::StopFromOutside(StopCause cause) {
    // With no entry open there is nothing to stop, and the next BeginEntry would clear the request
    // anyway.
    if (entryDepth_.load() == 0) return;
    stopRequest_.Set(cause);
    stopRequested_ = true;
}

// Returns whether the script may go on; false also when it is already aborting or no callback is
// set.
bool Interpreter::AskToContinue(const VbsError& error) {
    if (aborting_ || !errorCallback_) return false;
    try {
        // A copy is called, so the callback may replace or clear errorCallback_ while it runs.
        const VbsErrorCallback callback = errorCallback_;
        return callback(error);
    } catch (...) {
        // The host's own exception is parked until the outermost EndEntry. Thrown from here it
        // would meet the catch-all handlers around script code and be taken for a script error.
        carried_ = std::current_exception();
        return false;
    }
}

// --- units and names ---

void Interpreter::LoadAndRun(std::unique_ptr<ScriptUnit> unit) {
    DeclareUnit(*unit);
    // Refers to the unit itself, not to the pointer, so it stays valid after the move on the next
    // line.
    const ScriptUnit& loaded = *unit;
    units_.push_back(std::move(unit));
    // A closed interpreter still declares and keeps the unit; only its code does not run.
    if (closed_) throw ScriptAbort{};
    // The host may let go of the engine while its script runs: the run keeps it.
    const std::shared_ptr<Interpreter> keepAlive = shared_from_this();
    BeginEntry();
    bool aborted = false;
    Frame frame;
    frame.isEntry = true;
    frame.explicitNames = loaded.optionExplicit;
    try {
        const BlockCode code = Compiler(nullptr).CompileBlock(loaded.body);
        RunBlock(code, frame);
    } catch (ScriptAbort&) {
        aborted = true;
    } catch (...) {
        aborted = true;
        VbsError error = CurrentError();
        // Kept for an enclosing RunEntry, which sees just a ScriptAbort and fills its ExcepInfo
        // from lastError_. The answer of AskToContinue is not used, as the unit's code has already
        // ended.
        lastError_ = error;
        AskToContinue(error);
    }
    // Stands outside the try because it must run after success and failure alike. It may rethrow a
    // parked host exception, which then replaces the ScriptAbort below.
    EndEntry();
    if (aborted) throw ScriptAbort{};
}

// Runs before any of the unit's code, so a routine or class can be used above the place where it
// is written.
void Interpreter::DeclareUnit(const ScriptUnit& unit) {
    for (const std::string& name : unit.globalNames) names_.DeclareGlobal(name);
    for (const std::string& name : unit.constNames) names_.DeclareGlobal(name);
    for (const auto& proc : unit.procedures) names_.DeclareProcedure(*proc);
    for (const auto& decl : unit.classes) names_.DeclareClass(*decl);
    // One call after the last declaration: bindings resolved earlier must be looked up again,
    // since a name may now mean something else.
    names_.NamesChanged();
}

const Procedure* Interpreter::FindGlobalProcedure(const std::string& key) const {
    return names_.FindProcedure(key);
}

void Interpreter::AddNamedItem(const std::string& name, IDispatchRef dispatch, bool globalMembers) {
    if (!dispatch) return;
    names_.AddNamedItem(name, std::move(dispatch), globalMembers);
}

bool Interpreter::GetGlobal(const std::string& key, Variant& value) const {
    const int index = names_.FindGlobalVar(key);
    // value is left untouched when there is no such variable.
    if (index < 0) return false;
    value = names_.Globals()[static_cast<std::size_t>(index)].value;
    return true;
}

std::vector<std::string> Interpreter::GlobalVariableNames() const {
    std::vector<std::string> names;
    for (const NameResolver::GlobalVar& global : names_.Globals()) names.push_back(global.name);
    return names;
}

std::vector<std::string> Interpreter::GlobalRoutineNames() const {
    std::vector<std::string> names;
    for (const auto& unit : units_) {
        // A routine that a later unit defines again is listed once per unit.
        for (const auto& proc : unit->procedures) names.push_back(proc->name);
    }
    return names;
}

IDispatchRef Interpreter::ScriptObject() {
    // Made on first request and kept, so repeated calls hand out the same object.
    if (!scriptObject_) scriptObject_ = std::make_shared<ScriptDispatch>(*this);
    return scriptObject_;
}

IDispatchRef Interpreter::ErrDispatch() {
    if (!errObject_) errObject_ = std::make_shared<ErrObject>(*this);
    return errObject_;
}

// Returns the storage behind a name, or nullptr if the name is no variable, or is unresolved and
// wanted only for reading. The storage may itself hold a reference to another variable, which is
// not followed here.
Variant* Interpreter::VariableRef(const NameExpr& name, Frame& frame, bool forWrite) {
    Binding& binding = name.binding;
    names_.EnsureResolved(name, frame);
    switch (binding.kind) {
        case BindingKind::Local:
            // A Local binding implies a routine frame, so proc can be used without a test.
            if (forWrite && frame.proc->constSlots[binding.index]) {
                RaiseRuntime(kErrIllegalAssignment, name.name);
            }
            return &frame.slots[binding.index];
        case BindingKind::FunctionResult:
            return &frame.slots[binding.index];
        case BindingKind::Global:
            if (forWrite && names_.Global(binding.index).isConst) {
                RaiseRuntime(kErrIllegalAssignment, name.name);
            }
            return &names_.Global(binding.index).value;
        case BindingKind::ClassField:
            return &frame.me->Fields()[binding.index];
        case BindingKind::Extra:
            // The extras live in a deque, so this address stays valid when AddExtra appends more.
            return &frame.extras->values[binding.index];
        case BindingKind::Unresolved:
            if (!forWrite) return nullptr;
            if (frame.explicitNames) RaiseRuntime(kErrVariableUndefined, name.name);
            // An undeclared name becomes a global in top-level code, but inside a routine it
            // belongs to this one call's frame.
            if (frame.proc == nullptr) {
                names_.DeclareGlobal(name.name);
            } else {
                frame.AddExtra(name.key);
                names_.NamesChanged();
            }
            names_.Resolve(name, frame);
            // The name has storage now, so the repeated call takes one of the cases above.
            return VariableRef(name, frame, forWrite);
        default:
            return nullptr;
    }
}

// --- procedures ---

void Interpreter::DepthGuard::RaiseOutOfStack() {
    RaiseRuntime(kErrOutOfStack);
}

Variant Interpreter::CallProcedure(const Procedure& proc, ClassInstance* me,
                                   std::span<Variant> args, Frame* caller, bool isEntry) {
    // The count must match exactly; missing trailing arguments are not filled in.
    if (args.size() != proc.params.size()) RaiseRuntime(kErrWrongArgCount, proc.name);
    const DepthGuard depth(*this);
    const ArgList slotList(slots_, static_cast<std::size_t>(proc.slotCount));
    // Points into slotList, which therefore has to live until RunProcedure returns.
    Variant* slots = slotList.Span().data();
    // A call from inside the script owns its argument slots: their values move over. A host's
    // arguments are copied.
    const bool ownArgs = caller != nullptr && !isEntry;
    const std::size_t count = args.size();
    for (std::size_t i = 0; i < count; ++i) {
        // Arguments come in dispatch order, last one first: with three of them, parameter 0 takes
        // args[2].
        Variant& arg = args[count - 1 - i];
        const bool reference = arg.VarType() == (varByRef | varVariant);
        if (!proc.params[i].byVal && reference) {
            // Refers to the variable behind the argument and not to the argument slot, so
            // assignments reach the caller's variable and references do not pile up call by call.
            slots[i] = Variant::ByRef(&GetRefVariant(arg));
        } else if (ownArgs && !reference) {
            slots[i] = std::move(arg);
        } else {
            // What is left is a reference for a ByVal parameter, or a host's value; the copy keeps
            // the routine from changing the original.
            slots[i] = platform::VarCopyIndirect(arg);
        }
    }
    return RunProcedure(proc, me, slots, caller, isEntry);
}

Variant Interpreter::NewInstance(const ClassDecl& decl, Frame* caller) {
    auto instance = std::make_shared<ClassInstance>(*this, decl);
    // Tracked from the start, so that ReleaseCycles can empty it if it ends up in a ring of
    // objects.
    madeObjects_.Track(instance, *instance);
    Frame frame;
    frame.me = instance.get();
    frame.caller = caller;
    for (const ClassMember& member : decl.members) {
        if (member.fieldIndex >= 0 && member.fieldIsArray) {
            // Arrays with declared bounds are made before the initialize routine runs, so it can
            // already fill them. The temporary frame supplies the instance as me.
            instance->Fields()[member.fieldIndex] = MakeArray(member.fieldBounds, frame);
        }
    }
    // The local shared pointer already owns the instance, which the routine depends on: EvalMe can
    // only lock an object that has an owner.
    if (decl.initialize != nullptr)
        CallProcedure(*decl.initialize, instance.get(), {}, caller, false);
    return Variant::FromDispatch(std::move(instance));
}

// Runs even while the interpreter shuts down; its errors end only the terminate routine.
void Interpreter::RunTerminate(ClassInstance& instance) {
    const Procedure* terminate = instance.Decl().terminate;
    if (terminate == nullptr) return;
    // While closed_ is set RunEntry would refuse, and the terminate routine would be skipped
    // during shutdown.
    const bool wasClosed = std::exchange(closed_, false);
    try {
        // RunEntry turns script errors into a result that is dropped here; the empty handler takes
        // what gets past it, such as an exception EndEntry rethrows.
        RunEntry([&] { CallProcedure(*terminate, &instance, {}, nullptr, true); }, nullptr);
    } catch (...) {
    }
    closed_ = wasClosed;
}

template <typename Body>
HRESULT Interpreter::RunEntry(Body&& body, ExcepInfo* excepInfo) {
    if (closed_) return E_FAIL;
    const std::shared_ptr<Interpreter> keepAlive = shared_from_this();
    BeginEntry();
    HRESULT hr = S_OK;
    try {
        body();
    } catch (ScriptAbort&) {
        // Reported already (or the script was stopped): the caller must not report it again.
        hr = kScriptErrorReported;
        if (excepInfo != nullptr) *excepInfo = lastError_.ToExcepInfo();
    } catch (...) {
        // This error has not been reported, so it gets a different code and its details go to the
        // caller.
        const VbsError error = CurrentError();
        hr = DISP_E_EXCEPTION;
        if (excepInfo != nullptr) *excepInfo = error.ToExcepInfo();
    }
    // Both handlers fall through to here, so every BeginEntry above gets its match.
    EndEntry();
    return hr;
}

HRESULT Interpreter::CallGlobal(const std::string& name, std::span<Variant> args, Variant& result) {
    const Procedure* proc = FindGlobalProcedure(NameKey(name));
    if (proc == nullptr) return DISP_E_UNKNOWNNAME;
    return RunEntry(
        [&] {
            try {
                result = CallProcedure(*proc, nullptr, args, nullptr, true);
            } catch (ScriptAbort&) {
                // Must go on to RunEntry as it is; the handler below would take the abort for a
                // new error and report it again.
                throw;
            } catch (...) {
                VbsError error = CurrentError();
                Report(error);
            }
        },
        nullptr);
}

HRESULT Interpreter::EvalGlobal(const std::string& text, Variant& result) {
    // Parsed before the entry opens, so what the parser throws reaches the caller directly and
    // does not become an HRESULT.
    const ExprPtr expr = ParseExpression(text);
    return RunEntry(
        [&] {
            Frame frame;
            frame.isEntry = true;
            try {
                result = Eval(*expr, frame);
            } catch (ScriptAbort&) {
                throw;
            } catch (...) {
                VbsError error = CurrentError();
                error.SetPosition(expr->line, expr->column);
                Report(error);
            }
        },
        nullptr);
}

HRESULT Interpreter::InvokeGlobal(const std::string& key, std::uint16_t flags,
                                  std::span<Variant> args, Variant* result, ExcepInfo* excepInfo) {
    // Routines are looked up before variables, so a routine hides a global variable with the same
    // key.
    if (const Procedure* proc = FindGlobalProcedure(key)) {
        if ((flags & (DISPATCH_METHOD | DISPATCH_PROPERTYGET)) == 0) return DISP_E_MEMBERNOTFOUND;
        // Checked ahead of CallProcedure so that a wrong count gives the dispatch error code and
        // not a script error.
        if (args.size() != proc->params.size()) return DISP_E_BADPARAMCOUNT;
        return RunEntry(
            [&] {
                Variant value = CallProcedure(*proc, nullptr, args, nullptr, true);
                if (result != nullptr) *result = std::move(value);
            },
            excepInfo);
    }
    const int index = names_.FindGlobalVar(key);
    if (index < 0) return DISP_E_MEMBERNOTFOUND;
    NameResolver::GlobalVar& global = names_.Global(index);
    if ((flags & (DISPATCH_PROPERTYPUT | DISPATCH_PROPERTYPUTREF)) != 0) {
        if (args.empty()) return DISP_E_BADPARAMCOUNT;
        if (global.isConst) return DISP_E_EXCEPTION;
        // For a property put the new value comes first in the arguments. Copying through
        // references keeps the global from pointing into the host's storage.
        global.value = platform::VarCopyIndirect(args[0]);
        return S_OK;
    }
    if (!args.empty()) {
        // Arguments on a variable are array indexes. Indexing can raise, so unlike the plain read
        // below it needs an entry to turn the error into a result.
        return RunEntry(
            [&] {
                Variant value = IndexArray(global.value, args);
                if (result != nullptr) *result = std::move(value);
            },
            excepInfo);
    }
    if (result != nullptr) *result = global.value;
    return S_OK;
}

HRESULT Interpreter::InvokeMember(ClassInstance& instance, int member, std::uint16_t flags,
                                  std::span<Variant> args, Variant* result, ExcepInfo* excepInfo) {
    return RunEntry(
        [&] {
            if ((flags & (DISPATCH_PROPERTYPUT | DISPATCH_PROPERTYPUTREF)) != 0) {
                if (args.empty()) RaiseRuntime(kErrWrongArgCount);
                // The new value is args[0] and the rest are the property's own arguments: P(1, 2)
                // = 9 arrives as 9, 2, 1, and the subspan passes 2, 1.
                PutClassMember(instance, member, args.subspan(1), args[0],
                               (flags & DISPATCH_PROPERTYPUTREF) != 0, nullptr);
                return;
            }
            Variant value = CallClassMember(instance, member, args, nullptr);
            if (result != nullptr) *result = std::move(value);
        },
        excepInfo);
}

// --- Execute, ExecuteGlobal, Eval ---

// A unit stays loaded only when it brought routines or classes, which live on after it ran.
void Interpreter::KeepUnit(std::unique_ptr<ScriptUnit>& unit) {
    // Moves the pointer only when the unit is kept; otherwise the caller goes on owning it. Either
    // way the unit outlives the run of its code.
    if (!unit->procedures.empty() || !unit->classes.empty()) units_.push_back(std::move(unit));
}

void Interpreter::ExecuteText(const std::string& text, Frame& frame, bool global) {
    // Text can execute itself again, so each level counts toward the depth limit just like a
    // routine call.
    const DepthGuard depth(*this);
    std::unique_ptr<ScriptUnit> unit = ParseScript(text);
    const ScriptUnit& loaded = *unit;
    if (global || frame.proc == nullptr) {
        DeclareUnit(*unit);
        KeepUnit(unit);
        Frame globalFrame;
        // The link lets WithObject reach a With block around the ExecuteGlobal call.
        globalFrame.caller = &frame;
        globalFrame.explicitNames = loaded.optionExplicit;
        // ExecuteGlobal runs in a fresh frame with the text's own Option Explicit and no Me;
        // Execute in top-level code keeps the frame and the setting it was called with.
        RunBlock(Compiler(nullptr).CompileBlock(loaded.body), global ? globalFrame : frame);
        return;
    }
    // Inside a routine the text's variables are the routine's, its routines and classes global.
    for (const auto& proc : unit->procedures) names_.DeclareProcedure(*proc);
    for (const auto& decl : unit->classes) names_.DeclareClass(*decl);
    auto declare = [&](const std::string& name) {
        const std::string key = NameKey(name);
        // A name the routine already declares keeps its slot and gets no extra that would compete
        // with it. Running the same Dim twice finds the existing extra, value included.
        if (frame.proc->slots.count(key) == 0) frame.AddExtra(key);
    };
    for (const std::string& name : unit->globalNames) declare(name);
    for (const std::string& name : unit->constNames) declare(name);
    // Must come before the text runs: the routine's code may hold bindings for these names from
    // when they were undeclared or global.
    names_.NamesChanged();
    KeepUnit(unit);
    RunBlock(Compiler(nullptr).CompileBlock(loaded.body), frame);
}

// Evaluates in the calling frame, so the text sees the routine's variables. Unlike EvalGlobal it
// opens no entry, and errors go straight to the running script.
Variant Interpreter::EvalText(const std::string& text, Frame& frame) {
    const DepthGuard depth(*this);
    const ExprPtr expr = ParseExpression(text);
    return Eval(*expr, frame);
}

Variant Interpreter::CreateObjectThroughHost(std::span<Variant> args) {
    int item = 0;
    DispId id = DISPID_UNKNOWN;
    // The first step is to find a named item that offers CreateObject; without one the script
    // cannot create objects.
    if (!names_.FindItemMember("CreateObject", item, id)) RaiseRuntime(kErrCantCreateObject);
    // The arguments come in source order here, while a dispatch call takes the last one first: a,
    // b is sent as b, a.
    std::vector<Variant> reversed(args.rbegin(), args.rend());
    return InvokeDispatch(names_.Item(item).dispatch, id, DISPATCH_METHOD, reversed);
}

}  // namespace koralind::script::vbscript
