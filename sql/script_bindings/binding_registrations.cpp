/*
 * Keeps the registry entries a binding unit obtained, a list each for methods, constants and
 * variables, and hands them back in one sweep that takes each list from its end, variables first
 * and methods last.
 */
#include "sql/script_bindings/binding_registrations.h"

namespace koralind::sql::script_bindings {

void TBindingRegistrations::AddMethod(const platform::TClassInfo* cls, const std::string& name,
                                      script::TMethodInfo* info) {
    if (info != nullptr) methods_.push_back({cls, name, info});
}

void TBindingRegistrations::AddConst(const std::string& name, script::TRegisteredConstInfo* info) {
    if (info != nullptr) consts_.push_back({name, info});
}

void TBindingRegistrations::AddVar(const std::string& name, script::TVarInfo* info) {
    if (info != nullptr) vars_.push_back({name, info});
}

void TBindingRegistrations::UnregisterAll() {
    for (auto it = vars_.rbegin(); it != vars_.rend(); ++it)
        script::UnregisterVar(it->Name, it->Info);
    for (auto it = consts_.rbegin(); it != consts_.rend(); ++it) {
        script::UnregisterConst(it->Name, it->Info);
    }
    for (auto it = methods_.rbegin(); it != methods_.rend(); ++it) {
        // A null class marks a global routine, which the registry takes back by name without a
        // class.
        if (it->Class == nullptr) {
            script::UnregisterProcedure(it->Name, it->Info);
        } else {
            script::UnregisterMethod(it->Class, it->Name, it->Info);
        }
    }
    // Emptied lists make a second call do nothing, so no entry is handed back twice.
    vars_.clear();
    consts_.clear();
    methods_.clear();
}

}  // namespace koralind::sql::script_bindings
