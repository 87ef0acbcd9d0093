/*
 * Finds what a name in a script stands for and keeps the tables of global names behind that
 * answer. Resolve tries what belongs to the running frame, then ResolveOutsideFrame goes on to
 * class members, globals and host items. The answer is written into the name's own node, so later
 * runs can skip the search. Generation 0 marks an answer that does not age; the others are stamped
 * and looked up again once the generation moves.
 */
#include "script/vbscript/vbs_name_resolver.h"

#include <span>

#include "script/vbscript/vbs_builtins.h"
#include "script/vbscript/vbs_lexer.h"
#include "script/vbscript/vbs_objects.h"

namespace koralind::script::vbscript {

namespace {

// A binding generation that never matches the interpreter's.
constexpr std::uint32_t kLookAgain = UINT32_MAX;

}  // namespace

// Names are matched by their folded key: after "Total", declaring "TOTAL" returns the first index
// and leaves value, spelling and generation alone.
int NameResolver::DeclareGlobal(const std::string& name) {
    const std::string key = NameKey(name);
    auto found = globalVarIndex_.find(key);
    if (found != globalVarIndex_.end()) return found->second;
    globals_.push_back({name, platform::Variant(), false});
    const int index = static_cast<int>(globals_.size() - 1);
    globalVarIndex_.emplace(key, index);
    // The new variable may hide a routine, built-in or item that nodes are already bound to, so
    // those bindings must expire.
    ++generation_;
    return index;
}

int NameResolver::FindGlobalVar(const std::string& key) const {
    auto found = globalVarIndex_.find(key);
    return found == globalVarIndex_.end() ? -1 : found->second;
}

const Procedure* NameResolver::FindProcedure(const std::string& key) const {
    auto found = procedures_.find(key);
    return found == procedures_.end() ? nullptr : found->second;
}

const ClassDecl* NameResolver::FindClass(const std::string& key) const {
    auto found = classes_.find(key);
    return found == classes_.end() ? nullptr : found->second;
}

void NameResolver::AddNamedItem(const std::string& name, IDispatchRef dispatch,
                                bool globalMembers) {
    items_.push_back({name, NameKey(name), std::move(dispatch), globalMembers});
    ++generation_;
}

// On false, item is untouched but id has been overwritten, so callers may use id only after true.
bool NameResolver::FindItemMember(const std::string& name, int& item, DispId& id) const {
    const std::string names[1] = {name};
    for (int i = static_cast<int>(items_.size()) - 1; i >= 0; --i) {
        if (!items_[i].globalMembers) continue;
        id = DISPID_UNKNOWN;
        if (Succeeded(items_[i].dispatch->GetIDsOfNames(names, std::span<DispId>(&id, 1)))) {
            item = i;
            return true;
        }
    }
    return false;
}

// The variables' entries and indexes stay, only their values go. The item list is emptied, which
// makes item indexes in old bindings invalid, hence the new generation.
void NameResolver::ReleaseObjects() {
    for (GlobalVar& global : globals_) global.value.Clear();
    items_.clear();
    ++generation_;
}

void NameResolver::Resolve(const NameExpr& name, const Frame& frame) const {
    Binding& binding = name.binding;
    if (frame.proc != nullptr) {
        auto slot = frame.proc->slots.find(name.key);
        if (slot != frame.proc->slots.end()) {
            // A slot is fixed by the routine's declaration, so generation 0 lets EnsureResolved
            // skip further lookups.
            binding = {BindingKind::Local, 0, slot->second, 0, nullptr};
            return;
        }
        // Checked after the slots, so a parameter or local spelled like the function wins over its
        // result.
        if (frame.proc->HasResult() && name.key == frame.proc->key) {
            binding = {BindingKind::FunctionResult, 0, frame.proc->resultSlot, 0, frame.proc};
            return;
        }
    }
    if (frame.extras) {
        auto extra = frame.extras->names.find(name.key);
        if (extra != frame.extras->names.end()) {
            // A variable of this frame alone: another call of the routine has its own, so the
            // node must look again every time.
            binding = {BindingKind::Extra, kLookAgain, extra->second, 0, nullptr};
            return;
        }
    }
    ResolveOutsideFrame(name, frame);
}

void NameResolver::ResolveOutsideFrame(const NameExpr& name, const Frame& frame) const {
    Binding& binding = name.binding;
    if (frame.me != nullptr) {
        const ClassDecl& decl = frame.me->Decl();
        auto member = decl.memberIndex.find(name.key);
        if (member != decl.memberIndex.end()) {
            // The two kinds index different arrays: a variable at member place 3 with fieldIndex 0
            // binds as ClassField 0, a method at place 3 as ClassMember 3.
            const ClassMember& m = decl.members[member->second];
            if (m.fieldIndex >= 0) {
                binding = {BindingKind::ClassField, 0, m.fieldIndex, 0, nullptr};
            } else {
                binding = {BindingKind::ClassMember, 0, member->second, 0, nullptr};
            }
            return;
        }
    }
    // Stamped before the search: if the generation moves while a host object is being asked, the
    // binding is already out of date and gets looked up again.
    binding.generation = Generation();
    if (const int global = FindGlobalVar(name.key); global >= 0) {
        binding.kind = BindingKind::Global;
        binding.index = global;
        return;
    }
    if (const Procedure* proc = FindProcedure(name.key)) {
        binding.kind = BindingKind::Procedure;
        binding.procedure = proc;
        return;
    }
    if (const int builtin = FindBuiltin(name.key); builtin >= 0) {
        binding.kind = BindingKind::Builtin;
        binding.index = builtin;
        return;
    }
    for (int i = static_cast<int>(items_.size()) - 1; i >= 0; --i) {
        if (items_[i].key == name.key) {
            binding.kind = BindingKind::NamedItem;
            binding.index = i;
            return;
        }
    }
    int item = 0;
    DispId id = DISPID_UNKNOWN;
    if (FindItemMember(name.name, item, id)) {
        binding.kind = BindingKind::ItemMember;
        binding.index = item;
        binding.dispId = id;
        return;
    }
    // Unlike a declared local, this binding carries the current generation, so a global of the
    // same name that appears later takes over.
    if (frame.proc != nullptr) {
        auto implicit = frame.proc->implicitSlots.find(name.key);
        if (implicit != frame.proc->implicitSlots.end()) {
            binding.kind = BindingKind::Local;
            binding.index = implicit->second;
            return;
        }
    }
    binding.kind = BindingKind::Unresolved;
}

}  // namespace koralind::script::vbscript
