#include "script/scripter/live_scripters.h"

#include <algorithm>

#include "platform/text_compare.h"
#include "script/object_bridge.h"
#include "script/scripter/scripter.h"
#include "script/scripter/unit_modules.h"

namespace koralind::script {
namespace {

std::vector<TQXScripter*>& Live() REQUIRES(ScriptGlobalLock()) {
    static std::vector<TQXScripter*> live;
    return live;
}

std::vector<TQXScripter*>& WithModules() REQUIRES(ScriptGlobalLock()) {
    static std::vector<TQXScripter*> scripters;
    return scripters;
}

int& LoadingDepth() REQUIRES(ScriptGlobalLock()) {
    static int depth = 0;
    return depth;
}

void FireModuleCreation(TQXScripter& scripter) {
    if (!scripter.OwnsModule()) return;
    platform::TComponent* module = scripter.Module();
    if (auto* form = dynamic_cast<TForm*>(module)) {
        form->DoCreate();
    } else if (auto* dataModule = dynamic_cast<TDataModule*>(module)) {
        dataModule->DoCreate();
    }
}

}  // namespace

void AddLiveScripter(TQXScripter* scripter) {
    TScriptGlobalLockGuard lock(ScriptGlobalLock());
    if (std::find(Live().begin(), Live().end(), scripter) == Live().end()) {
        Live().push_back(scripter);
    }
}

void RemoveLiveScripter(TQXScripter* scripter) {
    TScriptGlobalLockGuard lock(ScriptGlobalLock());
    std::erase(Live(), scripter);
}

bool IsLiveScripter(const void* value) {
    TScriptGlobalLockGuard lock(ScriptGlobalLock());
    return value != nullptr && std::find(Live().begin(), Live().end(),
                                         static_cast<const TQXScripter*>(value)) != Live().end();
}

std::vector<TQXScripter*> LiveScripters() {
    TScriptGlobalLockGuard lock(ScriptGlobalLock());
    return Live();
}

TQXScripter* FindUnitScripter(const std::string& filerID, const std::string& fileName,
                              const TQXScripter* project) {
    TScriptGlobalLockGuard lock(ScriptGlobalLock());
    for (TQXScripter* scripter : Live()) {
        if (platform::SameText(scripter->ScriptFile(), fileName) &&
            scripter->FilerID() == filerID && scripter->Project() == project) {
            return scripter;
        }
    }
    return nullptr;
}

void BeginUnitLoading() {
    TScriptGlobalLockGuard lock(ScriptGlobalLock());
    if (LoadingDepth() == 0) WithModules().clear();
    ++LoadingDepth();
}

void EndUnitLoading() {
    std::vector<TQXScripter*> created;
    {
        TScriptGlobalLockGuard lock(ScriptGlobalLock());
        if (--LoadingDepth() != 0) return;
        created.swap(WithModules());
    }
    for (TQXScripter* scripter : created) {
        if (IsLiveScripter(scripter)) FireModuleCreation(*scripter);
    }
}

void AddModuleScripter(TQXScripter* scripter) {
    TScriptGlobalLockGuard lock(ScriptGlobalLock());
    if (std::find(WithModules().begin(), WithModules().end(), scripter) == WithModules().end()) {
        WithModules().push_back(scripter);
    }
}

void RemoveModuleScripter(TQXScripter* scripter) {
    TScriptGlobalLockGuard lock(ScriptGlobalLock());
    std::erase(WithModules(), scripter);
}

}  // namespace koralind::script
