#pragma once

#include <cstdint>
#include <string>

#include "platform/class_info.h"
#include "platform/variant.h"
#include "script/dispatch.h"

namespace koralind::script {

// What a runner's own wrapper asks of the scripter that owns the runner: the host variables that
// the scripter's handlers supply, and the class of its module. The scripter implements it.
class TScriptHostVariables {
public:
    // The index of a host variable of that name, or -1 when the host has none.
    virtual std::int32_t GetUserVarID(const std::string& name) = 0;
    // The variable's value; Unassigned for an index below 0 or a host without values.
    virtual void GetUserVar(std::int32_t index, platform::Variant& value) = 0;
    // DISP_E_MEMBERNOTFOUND when the variable cannot be written.
    virtual HRESULT SetUserVar(std::int32_t index, const platform::Variant& value) = 0;
    // The class of the scripter's module; a script naming it (without regard to case) reaches
    // the class. Null for none.
    virtual const platform::TClassInfo* ModuleClass() const = 0;
    // Whether GetUserVarID may answer a name now or later; a host that never does lets a runner's
    // names change only with the registry. Assumed so unless the host knows better.
    virtual bool AnswersUserVars() const { return true; }

protected:
    ~TScriptHostVariables() = default;
};

}  // namespace koralind::script
