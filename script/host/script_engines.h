#pragma once

#include <functional>
#include <stdexcept>
#include <string>
#include <string_view>

#include "script/host/active_script.h"

namespace koralind::script {

// The engine table: script engines by class id, where the platform created them from its
// registry of COM classes. A language library registers its engine under the class id its runner
// names (script/host/ax_script_runner.h); the host creates engines only through this table.

// The class ids of the engines the host knows by language.
inline constexpr std::string_view CLSID_VBScript = "{B54F3741-5B07-11CF-A4B0-00AA004A55E8}";
inline constexpr std::string_view CLSID_VBScriptEncode = "{B54F3743-5B07-11CF-A4B0-00AA004A55E8}";
inline constexpr std::string_view CLSID_JavaScript = "{F414C260-6AC0-11CF-B6D1-00AA00BBBB58}";
inline constexpr std::string_view CLSID_JavaScriptEncode = "{F414C262-6AC0-11CF-B6D1-00AA00BBBB58}";
inline constexpr std::string_view CLSID_PythonScript = "{DF630910-1C1D-11D0-AE36-8C0F5E000000}";
inline constexpr std::string_view CLSID_PerlScript = "{F8D77580-0F09-11D0-AA61-3C284E000000}";
inline constexpr std::string_view CLSID_EnableScript = "{3C6F3220-4A4A-11D0-89EB-444553540001}";

// No engine can be made for a class id: none is installed for it, or it is an engine of encoded
// scripts, which we refuse to run.
class EScriptEngineNotInstalled : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// An engine was made but cannot run scripts (its factory gave none): "Scripting engine can't be
// started".
class SScriptEngineRunException : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

using ScriptEngineFactory = std::function<IActiveScriptRef()>;

// Class ids compare without regard to case. Registering a class id again replaces its factory.
void RegisterScriptEngine(std::string_view classId, ScriptEngineFactory factory);
void UnregisterScriptEngine(std::string_view classId);
bool IsScriptEngineInstalled(std::string_view classId);

// A new engine of the class. Raises EScriptEngineNotInstalled, naming the language for the
// class ids above ("PerlScript is not installed: ..."), and SScriptEngineRunException when the
// factory gives no engine.
IActiveScriptRef CreateScriptEngine(std::string_view classId);

}  // namespace koralind::script
