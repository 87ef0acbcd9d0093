/*
 * Shows an interpreter's class instances, global names, single routines and Err state to callers
 * as dispatch objects. Each object keeps a plain reference to the interpreter beside a weak
 * pointer, and calls test the weak pointer first because the reference dangles once the
 * interpreter is gone. Locking it also keeps the interpreter alive until the call returns. Ids are
 * turned into a member place or a name key and passed on to the interpreter, while Err's members
 * work on its error state directly. An ending class instance runs its terminate routine and then
 * queues its variables for release.
 */
#include "script/vbscript/vbs_objects.h"

#include "platform/variant_convert.h"
#include "script/vbscript/vbs_error.h"
#include "script/vbscript/vbs_interpreter.h"
#include "script/vbscript/vbs_lexer.h"
#include "script/vbscript/vbs_text.h"

namespace koralind::script::vbscript {

using platform::Variant;

namespace {

// Returns 0 when there is a name to look up and room for its id, not the id itself. Later names
// are not looked up and keep DISPID_UNKNOWN.
DispId FirstName(std::span<const std::string> names, std::span<DispId> ids) {
    for (DispId& id : ids) id = DISPID_UNKNOWN;
    return names.empty() || ids.empty() ? DISPID_UNKNOWN : 0;
}

}  // namespace

// --- class instances ---

ClassInstance::ClassInstance(Interpreter& interpreter, const ClassDecl& decl)
    : interpreter_(interpreter),
      owner_(interpreter.weak_from_this()),
      decl_(decl),
      fields_(static_cast<std::size_t>(decl.fieldCount)) {}

namespace {

// Variables of ended objects waiting to be let go. An object's variables may hold the last
// reference to another object, and that one to the next: releasing them one inside the other
// would nest as deep as the chain is long (a linked list of a million nodes), so the first
// object to end lets go of the rest in a loop.
struct ReleaseQueue {
    std::vector<std::vector<Variant>> pending;
    // True while a ReleaseLater further up this thread's stack is emptying the queue.
    bool draining = false;
};

// One queue per thread, so it needs no lock.
thread_local ReleaseQueue releaseQueue;

// With A holding B and B holding C, clearing A's variables ends B, whose destructor comes back
// here, queues its own variables and returns at once. The outer loop then clears those and ends C,
// so the stack stays shallow however long the chain is.
void ReleaseLater(std::vector<Variant> fields) {
    ReleaseQueue& queue = releaseQueue;
    queue.pending.push_back(std::move(fields));
    if (queue.draining) return;
    queue.draining = true;
    while (!queue.pending.empty()) {
        // Taken out of the queue before it is cleared, since clearing can end objects that push
        // onto pending and move its storage.
        std::vector<Variant> next = std::move(queue.pending.back());
        queue.pending.pop_back();
        next.clear();
    }
    queue.draining = false;
}

}  // namespace

// Terminate must run before the variables are given up, as its code may still read them. Only a
// missing or torn down interpreter prevents it; Closed() is not tested here, though Invoke refuses
// calls then.
ClassInstance::~ClassInstance() {
    const std::shared_ptr<Interpreter> owner = owner_.lock();
    if (owner && !owner->TornDown()) owner->RunTerminate(*this);
    ReleaseLater(std::move(fields_));
}

void ClassInstance::ForEachValue(const std::function<void(const Variant&)>& visit) const {
    for (const Variant& field : fields_) visit(field);
}

// The values are moved out but fields_ keeps its size, so field indexes stay in range. Objects
// held by them live on until the caller drops the values.
void ClassInstance::TakeValues(std::vector<Variant>& values) {
    for (Variant& field : fields_) values.push_back(std::move(field));
}

// key must already be in NameKey form, as no folding happens here.
int ClassInstance::FindMember(const std::string& key, bool includePrivate) const {
    auto found = decl_.memberIndex.find(key);
    if (found == decl_.memberIndex.end()) return -1;
    if (!includePrivate && !decl_.members[found->second].isPublic) return -1;
    return found->second;
}

HRESULT ClassInstance::GetIDsOfNames(std::span<const std::string> names, std::span<DispId> ids) {
    // The class lives in the interpreter: once that is gone, so are the names.
    const std::shared_ptr<Interpreter> owner = owner_.lock();
    // FirstName comes first so that ids are filled with DISPID_UNKNOWN even when the interpreter
    // is gone.
    if (FirstName(names, ids) != 0 || !owner || owner->TornDown()) return DISP_E_UNKNOWNNAME;
    const int member = FindMember(NameKey(names[0]), false);
    if (member < 0) return DISP_E_UNKNOWNNAME;
    ids[0] = member + 1;
    return S_OK;
}

HRESULT ClassInstance::Invoke(DispId id, std::uint16_t flags, std::span<Variant> args,
                              Variant* result, ExcepInfo* excepInfo) {
    const std::shared_ptr<Interpreter> owner = owner_.lock();
    if (!owner || owner->Closed() || owner->TornDown()) return E_FAIL;
    // Id 0 is taken by the default member, so places are shifted by one: a default member at place
    // 2 answers ids 0 and 3. Without a default member, id 0 gives a negative place and is refused
    // below.
    const int member = id == DISPID_VALUE ? decl_.defaultMember : id - 1;
    if (member < 0 || member >= static_cast<int>(decl_.members.size()) ||
        !decl_.members[member].isPublic) {
        return DISP_E_MEMBERNOTFOUND;
    }
    return interpreter_.InvokeMember(*this, member, flags, args, result, excepInfo);
}

// Passes no excepInfo, so a failing default member gives only false and its error details are
// lost.
bool ClassInstance::GetDefaultValue(Variant& value) {
    const std::shared_ptr<Interpreter> owner = owner_.lock();
    if (!owner || owner->TornDown() || decl_.defaultMember < 0) return false;
    return Succeeded(Invoke(DISPID_VALUE, DISPATCH_PROPERTYGET, {}, &value, nullptr));
}

// --- the global namespace ---

ScriptDispatch::ScriptDispatch(Interpreter& interpreter)
    : interpreter_(interpreter), owner_(interpreter.weak_from_this()) {}

HRESULT ScriptDispatch::GetIDsOfNames(std::span<const std::string> names, std::span<DispId> ids) {
    const std::shared_ptr<Interpreter> owner = owner_.lock();
    if (FirstName(names, ids) != 0 || !owner || owner->Closed()) return DISP_E_UNKNOWNNAME;
    const std::string key = NameKey(names[0]);
    // An id once given is answered from the table, without asking again whether the name exists.
    auto known = ids_.find(key);
    if (known != ids_.end()) {
        ids[0] = known->second;
        return S_OK;
    }
    // GetGlobal serves only as an existence test here; the value is dropped.
    Variant ignored;
    if (interpreter_.FindGlobalProcedure(key) == nullptr && !interpreter_.GetGlobal(key, ignored)) {
        return DISP_E_UNKNOWNNAME;
    }
    keys_.push_back(key);
    // Taken after the push, so ids start at 1 and Invoke finds the key at id - 1.
    const DispId id = static_cast<DispId>(keys_.size());
    ids_.emplace(key, id);
    ids[0] = id;
    return S_OK;
}

HRESULT ScriptDispatch::Invoke(DispId id, std::uint16_t flags, std::span<Variant> args,
                               Variant* result, ExcepInfo* excepInfo) {
    const std::shared_ptr<Interpreter> owner = owner_.lock();
    if (!owner || owner->Closed()) return E_FAIL;
    if (id < 1 || id > static_cast<DispId>(keys_.size())) return DISP_E_MEMBERNOTFOUND;
    // The name goes on rather than a routine pointer, so an id stays usable when a routine is
    // declared again.
    return interpreter_.InvokeGlobal(keys_[id - 1], flags, args, result, excepInfo);
}

// --- GetRef ---

RoutineRef::RoutineRef(Interpreter& interpreter, std::string key)
    : interpreter_(interpreter), owner_(interpreter.weak_from_this()), key_(std::move(key)) {}

HRESULT RoutineRef::GetIDsOfNames(std::span<const std::string> names, std::span<DispId> ids) {
    FirstName(names, ids);
    return DISP_E_UNKNOWNNAME;
}

HRESULT RoutineRef::Invoke(DispId id, std::uint16_t flags, std::span<Variant> args, Variant* result,
                           ExcepInfo* excepInfo) {
    const std::shared_ptr<Interpreter> owner = owner_.lock();
    if (!owner || owner->Closed()) return E_FAIL;
    if (id != DISPID_VALUE) return DISP_E_MEMBERNOTFOUND;
    // The method flag is added so that merely reading the default property also calls the routine.
    return interpreter_.InvokeGlobal(key_, flags | DISPATCH_METHOD, args, result, excepInfo);
}

// --- Err ---

namespace {

// The values index kErrMemberNames, so both must keep the same order. Number is 0 because that is
// the default member's id.
enum ErrMember : DispId {
    kErrNumber = 0,
    kErrDescription,
    kErrSource,
    kErrHelpFile,
    kErrHelpContext,
    kErrClear,
    kErrRaise,
};

constexpr const char* kErrMemberNames[] = {"number",      "description", "source", "helpfile",
                                           "helpcontext", "clear",       "raise"};

}  // namespace

ErrObject::ErrObject(Interpreter& interpreter)
    : interpreter_(interpreter), owner_(interpreter.weak_from_this()) {}

HRESULT ErrObject::GetIDsOfNames(std::span<const std::string> names, std::span<DispId> ids) {
    if (FirstName(names, ids) != 0) return DISP_E_UNKNOWNNAME;
    const std::string key = NameKey(names[0]);
    // Runs up to the last enumerator; a member added after kErrRaise needs a new bound and a new
    // table entry.
    for (DispId id = 0; id <= kErrRaise; ++id) {
        if (key == kErrMemberNames[id]) {
            ids[0] = id;
            return S_OK;
        }
    }
    return DISP_E_UNKNOWNNAME;
}

HRESULT ErrObject::Invoke(DispId id, std::uint16_t flags, std::span<Variant> args, Variant* result,
                          ExcepInfo* excepInfo) {
    const std::shared_ptr<Interpreter> owner = owner_.lock();
    if (!owner || owner->Closed()) return E_FAIL;
    Interpreter::ErrState& err = interpreter_.Err();
    const bool put = (flags & (DISPATCH_PROPERTYPUT | DISPATCH_PROPERTYPUTREF)) != 0;
    Variant value;
    try {
        if (put) {
            if (args.empty()) return DISP_E_BADPARAMCOUNT;
            const Variant& v = args[0];
            switch (id) {
                case kErrNumber:
                    err.number = platform::VarToInteger(v);
                    // A description the script has set already is kept; only an empty one gets the
                    // standard text for the number.
                    if (err.description.empty()) err.description = VbsErrorText(err.number);
                    return S_OK;
                case kErrDescription:
                    err.description = VbsText(v);
                    return S_OK;
                case kErrSource:
                    err.source = VbsText(v);
                    return S_OK;
                case kErrHelpFile:
                    err.helpFile = VbsText(v);
                    return S_OK;
                case kErrHelpContext:
                    err.helpContext = platform::VarToInteger(v);
                    return S_OK;
                default:
                    return DISP_E_MEMBERNOTFOUND;
            }
        }
        switch (id) {
            case kErrNumber:
                value = Variant(err.number);
                break;
            case kErrDescription:
                value = Variant::FromOleStr(err.description);
                break;
            case kErrSource:
                value = Variant::FromOleStr(err.source);
                break;
            case kErrHelpFile:
                value = Variant::FromOleStr(err.helpFile);
                break;
            case kErrHelpContext:
                value = Variant(err.helpContext);
                break;
            case kErrClear:
                // Resets number, texts and help context together, and the call's result stays
                // Empty.
                err = Interpreter::ErrState{};
                break;
            case kErrRaise:
                return Raise(args, excepInfo);
            default:
                return DISP_E_MEMBERNOTFOUND;
        }
    } catch (const std::exception&) {
        // Covers Raise as well, since it is called inside the try: an argument that cannot be
        // converted ends as a type mismatch.
        return DISP_E_TYPEMISMATCH;
    }
    if (result != nullptr) *result = std::move(value);
    return S_OK;
}

// Err.Raise number [, source [, description [, helpfile, helpcontext]]]: the error reaches the
// caller as the exception of this call.
HRESULT ErrObject::Raise(std::span<Variant> args, ExcepInfo* excepInfo) {
    if (args.empty()) return DISP_E_BADPARAMCOUNT;
    // index counts in source order while args run last first. For Raise 5, , "bad" args is {"bad",
    // missing, 5}: given(1) sees the missing marker and is false, given(2) reads args[0] and is
    // true, given(3) is past the end.
    const auto given = [&](std::size_t index) {
        return index < args.size() &&
               !(args[args.size() - 1 - index].VarType() == platform::varError);
    };
    // Call only for an index that given accepts, or 0 after the empty check above; a larger one
    // would wrap the unsigned subtraction.
    const auto arg = [&](std::size_t index) -> const Variant& {
        return platform::GetRefVariant(args[args.size() - 1 - index]);
    };
    const std::int32_t number = platform::VarToInteger(arg(0));
    VbsError error(number, given(2) ? VbsText(arg(2)) : VbsErrorText(number),
                   given(1) ? VbsText(arg(1)) : kRuntimeErrorSource);
    if (given(3)) error.HelpFile = VbsText(arg(3));
    if (given(4)) error.HelpContext = static_cast<std::uint32_t>(platform::VarToInteger(arg(4)));
    // Err's stored state is not changed here; the error travels only in excepInfo and the return
    // code.
    if (excepInfo != nullptr) *excepInfo = error.ToExcepInfo();
    return DISP_E_EXCEPTION;
}

// Tests only that the interpreter exists, so the number can still be read after it is closed, when
// Invoke already fails.
bool ErrObject::GetDefaultValue(Variant& value) {
    if (owner_.expired()) return false;
    value = Variant(interpreter_.Err().number);
    return true;
}

}  // namespace koralind::script::vbscript
