#pragma once

#include <cstdint>
#include <deque>
#include <string>
#include <unordered_map>
#include <vector>

#include "platform/variant.h"
#include "script/dispatch.h"
#include "script/dispatch_ref.h"
#include "script/registry.h"
#include "script/vbscript/vbs_ast.h"
#include "script/vbscript/vbs_frame.h"

namespace koralind::script::vbscript {

// The global namespace of one interpreter (the script's variables, constants, routines and
// classes, and the objects the host named) and the lookup that binds a name to what it stands
// for.
//
// Name lookup from inside a routine: its own parameters and variables, the members of Me, the
// script's global variables, routines and constants, the run-time library, the named items, the
// members of the items added with global members (the last added first), and last the names the
// routine assigns without declaring them (then its own). A lookup result is kept in the name's
// node until a new global name or item appears (the name generation changes).
class NameResolver {
public:
    struct GlobalVar {
        std::string name;
        platform::Variant value;
        bool isConst = false;
        bool isFixedArray = false;  // made by Dim a(4): ReDim refuses it
    };
    struct NamedItem {
        std::string name;
        std::string key;
        IDispatchRef dispatch;
        bool globalMembers = false;
    };

    // --- the global namespace
    // The variable's index; a name declared already keeps its variable.
    int DeclareGlobal(const std::string& name);
    // The variable's index, or -1.
    int FindGlobalVar(const std::string& key) const;
    GlobalVar& Global(int index) { return globals_[static_cast<std::size_t>(index)]; }
    const std::deque<GlobalVar>& Globals() const { return globals_; }
    // A routine or class of this name replaces the one declared before.
    void DeclareProcedure(const Procedure& proc) { procedures_[proc.key] = &proc; }
    void DeclareClass(const ClassDecl& decl) { classes_[decl.key] = &decl; }
    const Procedure* FindProcedure(const std::string& key) const;
    const ClassDecl* FindClass(const std::string& key) const;
    void AddNamedItem(const std::string& name, IDispatchRef dispatch, bool globalMembers);
    const NamedItem& Item(int index) const { return items_[static_cast<std::size_t>(index)]; }
    // Among the items added with global members (the last added first), the first that knows
    // the name: its place and the member's id.
    bool FindItemMember(const std::string& name, int& item, DispId& id) const;
    // Empties the global variables and lets go of the named items, so that the script's objects
    // end while the interpreter is still whole.
    void ReleaseObjects();

    // --- bindings
    // Every binding kept in a name's node from before no longer holds.
    void NamesChanged() { ++generation_; }
    // Ours and the registry's together: a name registered or unregistered anywhere may change
    // what a host item's member stands for. Both only grow, so their sum changes with either.
    std::uint32_t Generation() const {
        return generation_ + static_cast<std::uint32_t>(RegistryGeneration());
    }
    // Binds the name unless its binding still holds.
    void EnsureResolved(const NameExpr& name, const Frame& frame) const {
        const Binding& binding = name.binding;
        if (binding.kind == BindingKind::Unresolved ||
            (binding.generation != 0 && binding.generation != Generation())) {
            Resolve(name, frame);
        }
    }
    void Resolve(const NameExpr& name, const Frame& frame) const;

private:
    void ResolveOutsideFrame(const NameExpr& name, const Frame& frame) const;

    std::deque<GlobalVar> globals_;
    std::unordered_map<std::string, int> globalVarIndex_;
    std::unordered_map<std::string, const Procedure*> procedures_;
    std::unordered_map<std::string, const ClassDecl*> classes_;
    std::vector<NamedItem> items_;
    std::uint32_t generation_ = 1;
};

}  // namespace koralind::script::vbscript
