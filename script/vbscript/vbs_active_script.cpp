/*
 * Drives one VBScript interpreter through the host's scripting contract. The host sets a site,
 * calls InitNew to make the interpreter, then adds named items and parses texts. Texts parsed
 * while the engine is only initialized wait in pending_ and run in order once SetScriptState
 * starts or connects it; later ones run at once. Parse and run-time errors both reach the site
 * through ReportToSite.
 */
#include "script/vbscript/vbs_active_script.h"

#include <utility>

#include "script/host/script_engines.h"
#include "script/vbscript/vbs_parser.h"

namespace koralind::script::vbscript {

VbsActiveScript::VbsActiveScript(VbsOptions options) : options_(options) {}

VbsActiveScript::~VbsActiveScript() {
    Detach();
    if (interpreter_) interpreter_->Shutdown();
}

// The callbacks hold a bare this and the interpreter is shared, so it could outlive the engine;
// clearing them keeps it from calling into a destroyed object.
void VbsActiveScript::Detach() {
    site_ = nullptr;
    if (!interpreter_) return;
    interpreter_->SetErrorCallback(nullptr);
    interpreter_->SetEntryHooks(nullptr, nullptr);
}

HRESULT VbsActiveScript::SetScriptSite(IActiveScriptSite* site) {
    if (site == nullptr) return E_INVALIDARG;
    if (site_ != nullptr) return E_UNEXPECTED;
    site_ = site;
    return S_OK;
}

// Works once per engine: it needs a site, and the state never returns to Uninitialized, not even
// after Close.
HRESULT VbsActiveScript::InitNew() {
    if (site_ == nullptr || state_ != ScriptState::Uninitialized) return E_UNEXPECTED;
    interpreter_ = std::make_shared<Interpreter>(options_);
    interpreter_->SetErrorCallback([this](const VbsError& error) {
        bool goOn = false;
        ReportToSite(error, goOn);
        return goOn;
    });
    interpreter_->SetEntryHooks(
        [this] {
            if (site_ != nullptr) site_->OnEnterScript();
        },
        [this] {
            if (site_ != nullptr) site_->OnLeaveScript();
        });
    ChangeState(ScriptState::Initialized);
    return S_OK;
}

void VbsActiveScript::ChangeState(ScriptState state) {
    state_ = state;
    if (site_ != nullptr) site_->OnStateChange(state);
}

void VbsActiveScript::ReportToSite(const VbsError& error, bool& goOn) {
    ActiveScriptError report;
    report.Info = error.ToExcepInfo();
    report.Line = error.Line() < 0 ? 0 : error.Line();
    report.Character = error.Column() < 0 ? 0 : error.Column();
    // With no site, or any answer but S_OK, goOn is false.
    goOn = site_ != nullptr && site_->OnScriptError(report) == S_OK;
}

HRESULT VbsActiveScript::AddNamedItem(std::string_view name, std::uint32_t flags) {
    if (!Usable()) return E_UNEXPECTED;
    if (name.empty() || (flags & (SCRIPTITEM_ISVISIBLE | SCRIPTITEM_GLOBALMEMBERS)) == 0) {
        return E_INVALIDARG;
    }
    IDispatchRef item;
    const HRESULT hr = site_->GetItemInfo(name, SCRIPTINFO_IUNKNOWN, item);
    if (Failed(hr)) return hr;
    if (!item) return E_INVALIDARG;
    interpreter_->AddNamedItem(std::string(name), std::move(item),
                               (flags & SCRIPTITEM_GLOBALMEMBERS) != 0);
    return S_OK;
}

HRESULT VbsActiveScript::ParseScriptText(std::string_view code, std::string_view itemName,
                                         std::uint32_t, std::int32_t startingLine, std::uint32_t,
                                         platform::Variant*) {
    if (!Usable()) return E_UNEXPECTED;
    if (!itemName.empty()) return E_INVALIDARG;
    // Site callbacks can drop the host's last reference while the script runs; this one keeps the
    // members valid until the call returns.
    const std::shared_ptr<VbsActiveScript> keepAlive = shared_from_this();
    std::unique_ptr<ScriptUnit> unit;
    try {
        unit = ParseScript(code, startingLine);
    } catch (const VbsError& error) {
        // The site's answer is dropped because a text that did not parse has nothing to continue.
        bool ignored = false;
        ReportToSite(error, ignored);
        return SCRIPT_E_REPORTED;
    }
    if (state_ == ScriptState::Initialized) {
        pending_.push_back(std::move(unit));
        return S_OK;
    }
    return RunUnit(std::move(unit)) ? S_OK : SCRIPT_E_REPORTED;
}

bool VbsActiveScript::RunUnit(std::unique_ptr<ScriptUnit> unit) {
    try {
        interpreter_->LoadAndRun(std::move(unit));
    } catch (const ScriptAbort&) {
        return false;
    }
    return true;
}

HRESULT VbsActiveScript::SetScriptState(ScriptState state) {
    if (state == ScriptState::Closed) return Close();
    if (!Usable()) return E_UNEXPECTED;
    const std::shared_ptr<VbsActiveScript> keepAlive = shared_from_this();
    switch (state) {
        case ScriptState::Started:
        case ScriptState::Connected: {
            // Set before the units run, so that a text parsed meanwhile runs at once instead of
            // joining the queue.
            ChangeState(state);
            bool failed = false;
            // Taken out of pending_ because a Close during a unit clears that vector, which would
            // destroy the units under the loop.
            std::vector<std::unique_ptr<ScriptUnit>> units = std::move(pending_);
            pending_.clear();
            for (auto& unit : units) {
                if (!Usable()) break;
                // A failed unit does not stop the rest: with three units and an error in the
                // second, the third still runs and the call returns SCRIPT_E_REPORTED.
                if (!RunUnit(std::move(unit))) failed = true;
            }
            return failed ? SCRIPT_E_REPORTED : S_OK;
        }
        case ScriptState::Disconnected:
            ChangeState(state);
            return S_OK;
        default:
            return E_UNEXPECTED;
    }
}

IDispatchRef VbsActiveScript::GetScriptDispatch(std::string_view itemName) {
    if (!Usable() || !itemName.empty()) return nullptr;
    return interpreter_->ScriptObject();
}

HRESULT VbsActiveScript::GetScriptVariables(std::vector<std::string>& names) {
    if (!Usable()) return E_UNEXPECTED;
    names = interpreter_->GlobalVariableNames();
    return S_OK;
}

void VbsActiveScript::InterruptScriptThread() {
    if (interpreter_) interpreter_->Interrupt();
}

HRESULT VbsActiveScript::Close() {
    if (state_ == ScriptState::Closed) return S_OK;
    pending_.clear();
    // Announced before Detach, which drops the site; a Close called again from OnStateChange finds
    // the state already Closed and returns at once.
    ChangeState(ScriptState::Closed);
    Detach();
    if (interpreter_) interpreter_->Shutdown();
    return S_OK;
}

void VbsActiveScript::SetPrompts(VbsPrompts prompts) {
    if (interpreter_) interpreter_->SetPrompts(std::move(prompts));
}

IActiveScriptRef CreateVbScriptEngine() {
    return std::make_shared<VbsActiveScript>();
}

void RegisterVbScriptEngine() {
    RegisterScriptEngine(CLSID_VBScript, CreateVbScriptEngine);
}

}  // namespace koralind::script::vbscript
