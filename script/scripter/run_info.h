#pragma once

#include <memory>

#include "platform/component.h"
#include "script/comp_wrapper.h"
#include "script/script_runner.h"
#include "script/scripter/scripter.h"

namespace koralind::script {

// The live runner of a scripter: the runner (owned), its own wrapper (the item "@@@"), the module
// given to it (not owned), the ModalRun value at creation, and the module whose component tree
// was hooked to the runner. The token lives as long as the runner: adapters bound to the runner
// skip their call once it is gone.
struct TQXScripter::TRunInfo {
    std::unique_ptr<TScriptRunner> Runner;
    std::shared_ptr<TQXCompWrapper> Wrapper;
    platform::TComponent* Module = nullptr;
    platform::TComponent* HookedModule = nullptr;
    bool ModalRun = false;
    std::shared_ptr<const void> Alive = std::make_shared<char>();

    // The module is being destroyed: forget it without touching it.
    void ForgetModule() {
        Module = nullptr;
        HookedModule = nullptr;
        if (Runner != nullptr) Runner->SetDefaultObject(nullptr);
    }
};

}  // namespace koralind::script
