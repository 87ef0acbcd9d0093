#pragma once

#include <memory>
#include <string>

#include "platform/object.h"
#include "script/host/active_script.h"
#include "script/host/active_script_site.h"

namespace koralind::script {

class TAxScriptRunner;

// The engine of one runner with its site: starts an engine of a class id, parses text into it and
// closes it. The site lives exactly as long as the engine is started.
class TScriptRun : public platform::TObject {
public:
    TScriptRun(std::string name, TAxScriptRunner* runner);
    ~TScriptRun() override;
    TScriptRun(const TScriptRun&) = delete;
    TScriptRun& operator=(const TScriptRun&) = delete;

    static const platform::TClassInfo& StaticClassInfo();
    const platform::TClassInfo& ClassInfo() const override { return StaticClassInfo(); }

    // Creates the engine of ClassId (raising EScriptEngineNotInstalled when none is installed),
    // creates the site and hands it to the engine. False when the engine refuses the site.
    bool InitEngine();
    // Gives text to the engine as one script (no item, starting line 0, the host keeping the
    // source); the engine's answer. E_UNEXPECTED without an engine.
    HRESULT ParseScript(const std::string& text);
    // Closes the engine and frees the site; nothing without an engine.
    void StopEngine();

    // Empty while no engine was started.
    const std::string& ClassId() const { return classId_; }
    void SetClassId(std::string classId) { classId_ = std::move(classId); }

    const std::string& Name() const { return name_; }
    TActiveScriptSite* Site() const { return site_.get(); }
    IActiveScript* Engine() const { return engine_.get(); }

private:
    std::string name_;
    std::unique_ptr<TActiveScriptSite> site_;
    std::string classId_;
    TAxScriptRunner* runner_;
    IActiveScriptRef engine_;
};

}  // namespace koralind::script
