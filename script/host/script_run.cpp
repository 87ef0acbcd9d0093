/*
 * Starts a script engine for a class id, pairs it with a site, passes text to it and shuts both
 * down in an order that lets the engine call its site to the end.
 */
#include "script/host/script_run.h"

#include <utility>

#include "platform/class_info_builder.h"
#include "script/host/script_engines.h"

namespace koralind::script {

TScriptRun::TScriptRun(std::string name, TAxScriptRunner* runner)
    : name_(std::move(name)), runner_(runner) {}

TScriptRun::~TScriptRun() {
    StopEngine();
}

const platform::TClassInfo& TScriptRun::StaticClassInfo() {
    static const platform::TClassInfo info =
        platform::TClassInfoBuilder<TScriptRun>("TScriptRun", &platform::TObject::StaticClassInfo())
            .Build();
    return info;
}

bool TScriptRun::InitEngine() {
    IActiveScriptRef engine = CreateScriptEngine(classId_);
    auto site = std::make_unique<TActiveScriptSite>(name_, runner_);
    // The site goes first because an engine such as JsEngine refuses InitNew without one. On
    // failure the engine is closed while the local site still exists, since Close may notify it.
    if (engine->SetScriptSite(site.get()) != S_OK || engine->InitNew() != S_OK) {
        engine->Close();
        return false;
    }
    site->SetEngine(engine.get());
    engine_ = std::move(engine);
    site_ = std::move(site);
    return true;
}

HRESULT TScriptRun::ParseScript(const std::string& text) {
    if (!engine_) return E_UNEXPECTED;
    return engine_->ParseScriptText(text, {}, 0, 0, SCRIPTTEXT_HOSTMANAGESSOURCE, nullptr);
}

void TScriptRun::StopEngine() {
    if (!engine_) return;
    // Close may still call the site, so the site is freed last.
    engine_->Close();
    engine_.reset();
    site_.reset();
}

}  // namespace koralind::script
