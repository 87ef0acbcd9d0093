#pragma once

#include <string>
#include <vector>

#include "platform/class_info.h"
#include "script/registry.h"

namespace koralind::sql::script_bindings {

// What one binding unit received from the registry, so that it can take it back. A refused
// registration (a name the registry already held) gives no entry and is not kept: the other
// entry is not this unit's to take back.
class TBindingRegistrations {
public:
    void AddMethod(const platform::TClassInfo* cls, const std::string& name,
                   script::TMethodInfo* info);
    void AddConst(const std::string& name, script::TRegisteredConstInfo* info);
    void AddVar(const std::string& name, script::TVarInfo* info);

    // Unregisters everything kept, the last registration first, and forgets it.
    void UnregisterAll();

private:
    struct TMethodEntry {
        const platform::TClassInfo* Class;
        std::string Name;
        script::TMethodInfo* Info;
    };
    template <typename T>
    struct TNamedEntry {
        std::string Name;
        T* Info;
    };

    std::vector<TMethodEntry> methods_;
    std::vector<TNamedEntry<script::TRegisteredConstInfo>> consts_;
    std::vector<TNamedEntry<script::TVarInfo>> vars_;
};

}  // namespace koralind::sql::script_bindings
