#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/variant.h"
#include "script/dispatch.h"
#include "script/dispatch_ref.h"

namespace koralind::script {

// The contract between the script host (the runner side) and a script engine of a language we do
// not compile ourselves (JavaScript, VBScript). It stands where the platform's ActiveX scripting
// interfaces stood, reduced to what the host uses of them: an engine (IActiveScript) that takes
// named items and script text, runs it and hands out the script's dispatch object, and a site
// (IActiveScriptSite) through which the engine asks the host for the named items' objects and
// reports errors.
//
// Engines are created by class id through the engine table (script/host/script_engines.h); a
// language library registers its engine there. Everything happens on one thread, except
// InterruptScriptThread.
//
// Engine states and what holds in each (SetScriptState moves between them; Close from any state):
//
//   Uninitialized  no site. SetScriptSite + InitNew move to Initialized.
//   Initialized    site set; named items may be added; ParseScriptText checks the text and keeps
//                  it without running anything.
//   Started        the texts kept so far have run (their top-level code, in the order given);
//                  a text parsed now runs at once. Nothing is wired to events (we have none).
//   Connected      as Started; this is the state the host asks for after parsing: connecting runs
//                  the top-level code. Routines are then called through the script dispatch.
//   Disconnected   as Connected; kept for hosts that park an engine.
//   Closed         the script is gone: every dispatch the engine handed out answers with an error,
//                  the site is never called again. Final.
//
// Errors: syntax errors (while parsing) and run-time errors that leave the script (while running
// top-level code or a routine called through the script dispatch) reach the site's OnScriptError
// once, with zero-based positions. The site's answer decides: S_OK continues where the engine can
// (the failed native call gives an empty value), anything else ends the current call; the engine
// then answers SCRIPT_E_REPORTED. An exception the site's callback throws (a host that raises
// errors instead of asking) never crosses the engine's own frames: the engine carries it out and
// throws it again from the call the host made (ParseScriptText, SetScriptState, Invoke).

// Codes of the contract besides those of script/dispatch.h.
inline constexpr HRESULT E_UNEXPECTED = static_cast<HRESULT>(0x8000FFFFu);
inline constexpr HRESULT E_INVALIDARG = static_cast<HRESULT>(0x80070057u);
// The error has been reported to the site already; the caller should not report it again.
inline constexpr HRESULT SCRIPT_E_REPORTED = static_cast<HRESULT>(0x80020101u);

// The engine states, numbered as the platform numbered them.
enum class ScriptState : std::uint8_t {
    Uninitialized = 0,
    Started = 1,
    Connected = 2,
    Disconnected = 3,
    Closed = 4,
    Initialized = 5,
};

// AddNamedItem flags: the item's name is visible to the script; its members are visible without
// the item's name (global members). A host passes 2 or 10.
inline constexpr std::uint32_t SCRIPTITEM_ISVISIBLE = 0x02;
inline constexpr std::uint32_t SCRIPTITEM_GLOBALMEMBERS = 0x08;

// GetItemInfo mask: the item's object is wanted. (Type information does not exist here.)
inline constexpr std::uint32_t SCRIPTINFO_IUNKNOWN = 0x01;

// ParseScriptText flag: the host keeps the source text (for debuggers); engines may ignore it.
inline constexpr std::uint32_t SCRIPTTEXT_HOSTMANAGESSOURCE = 0x80;

// One error an engine reports to its site. Positions are zero-based; Character is 0 when the
// engine cannot tell the column (duktape reports lines only).
struct ActiveScriptError {
    ExcepInfo Info;
    std::uint32_t SourceContext = 0;
    std::int32_t Line = 0;
    std::int32_t Character = 0;
    // The text of the line, when the engine knows it.
    std::string SourceLine;
};

// What the host offers an engine. The site outlives every call the engine makes to it: the host
// closes the engine before it lets the site go.
class IActiveScriptSite {
public:
    virtual ~IActiveScriptSite() = default;

    // The object of the named item name (mask SCRIPTINFO_IUNKNOWN), or null in item when the
    // host has none. E_NOTIMPL for an empty name.
    virtual HRESULT GetItemInfo(std::string_view name, std::uint32_t mask, IDispatchRef& item) = 0;
    virtual std::string GetDocVersionString() = 0;
    virtual void OnScriptTerminate() = 0;
    virtual void OnStateChange(ScriptState state) = 0;
    // S_OK: the engine goes on where it can. Any other answer ends the current call.
    virtual HRESULT OnScriptError(const ActiveScriptError& error) = 0;
    // Around every entry of the engine into script code from the host (top-level code, a routine
    // call); calls nest when the script calls back into the host which calls the script.
    virtual void OnEnterScript() = 0;
    virtual void OnLeaveScript() = 0;
};

// A script engine. Created by class id (script/host/script_engines.h), shared by the host and
// by the dispatch objects it hands out; a running call keeps it alive until the call returns.
class IActiveScript {
public:
    virtual ~IActiveScript() = default;

    // E_UNEXPECTED when a site is set already; E_INVALIDARG for none.
    virtual HRESULT SetScriptSite(IActiveScriptSite* site) = 0;
    // Uninitialized (with a site) to Initialized.
    virtual HRESULT InitNew() = 0;
    // The engine asks the site for the item's object (GetItemInfo). Fails, and the item is not
    // added, when the site has no object for it or the flags ask for nothing the engine knows.
    virtual HRESULT AddNamedItem(std::string_view name, std::uint32_t flags) = 0;
    // Checks code and keeps it to run at the next start (Initialized), or runs it at once
    // (Started or Connected). startingLine is added to the positions of errors (zero-based).
    // itemName must be empty (scripts of a named item's own are not supported). result is not
    // filled (expressions are not evaluated through this call). A syntax error is reported to
    // the site and answered SCRIPT_E_REPORTED.
    virtual HRESULT ParseScriptText(std::string_view code, std::string_view itemName,
                                    std::uint32_t sourceContext, std::int32_t startingLine,
                                    std::uint32_t flags, platform::Variant* result) = 0;
    // See the state list above; moving to Started or Connected runs the kept texts, whose
    // run-time errors are reported to the site (SCRIPT_E_REPORTED).
    virtual HRESULT SetScriptState(ScriptState state) = 0;
    virtual ScriptState GetScriptState() const = 0;
    // The dispatch object of the script's global names (itemName empty): its routines and
    // global variables, by name. Null before InitNew, after Close, or for a non-empty itemName.
    virtual IDispatchRef GetScriptDispatch(std::string_view itemName) = 0;
    // The names of the script's global variables (routines excluded), in place of the type
    // information the platform's engines gave.
    virtual HRESULT GetScriptVariables(std::vector<std::string>& names) = 0;
    // Safe from any thread: the running script stops at the engine's next opportunity (the
    // engine documents which), its call ending as after an error the site did not continue.
    virtual void InterruptScriptThread() = 0;
    // Ends the script (see Closed above). While a call runs, the engine stops it as
    // InterruptScriptThread does and finishes closing when the outermost call returns.
    virtual HRESULT Close() = 0;
};

using IActiveScriptRef = std::shared_ptr<IActiveScript>;

}  // namespace koralind::script
