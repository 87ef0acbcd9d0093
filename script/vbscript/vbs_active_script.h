#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "script/host/active_script.h"
#include "script/vbscript/vbs_ast.h"
#include "script/vbscript/vbs_interpreter.h"

namespace koralind::script::vbscript {

// The VBScript interpreter behind the host contract (script/host/active_script.h), so that the
// host's "VBScript" runner drives it as it drives any engine.
//
// InterruptScriptThread and a Close while the script runs take effect before the script's next
// statement. An exception the site's OnScriptError throws ends the script's call and is thrown
// again from the host's call (ParseScriptText, SetScriptState or a dispatch's Invoke).
class VbsActiveScript final : public IActiveScript,
                              public std::enable_shared_from_this<VbsActiveScript> {
public:
    explicit VbsActiveScript(VbsOptions options = {});
    ~VbsActiveScript() override;

    HRESULT SetScriptSite(IActiveScriptSite* site) override;
    HRESULT InitNew() override;
    HRESULT AddNamedItem(std::string_view name, std::uint32_t flags) override;
    HRESULT ParseScriptText(std::string_view code, std::string_view itemName,
                            std::uint32_t sourceContext, std::int32_t startingLine,
                            std::uint32_t flags, platform::Variant* result) override;
    HRESULT SetScriptState(ScriptState state) override;
    ScriptState GetScriptState() const override { return state_; }
    IDispatchRef GetScriptDispatch(std::string_view itemName) override;
    HRESULT GetScriptVariables(std::vector<std::string>& names) override;
    void InterruptScriptThread() override;
    HRESULT Close() override;

    // The prompts MsgBox and InputBox use.
    void SetPrompts(VbsPrompts prompts);

private:
    bool Usable() const {
        return interpreter_ && state_ != ScriptState::Closed &&
               state_ != ScriptState::Uninitialized;
    }
    // Runs a unit's top-level code; false when an error ended it.
    bool RunUnit(std::unique_ptr<ScriptUnit> unit);
    void ReportToSite(const VbsError& error, bool& goOn);
    void ChangeState(ScriptState state);
    // Cuts the interpreter's ties to this engine and its site.
    void Detach();

    VbsOptions options_;
    IActiveScriptSite* site_ = nullptr;
    ScriptState state_ = ScriptState::Uninitialized;
    std::shared_ptr<Interpreter> interpreter_;
    std::vector<std::unique_ptr<ScriptUnit>> pending_;
};

// A new VBScript engine.
IActiveScriptRef CreateVbScriptEngine();

// Installs the VBScript engine in the engine table under the VBScript class id, so that the
// "VBScript" runner (script/host/ax_script_runner.h) can start. Part of the program's start-up.
void RegisterVbScriptEngine();

}  // namespace koralind::script::vbscript
