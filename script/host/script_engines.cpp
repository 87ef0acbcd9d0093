/*
 * Keeps the table that maps class ids to engine factories and creates engines from it.
 * Registration, removal and creation go through FindEngine, which searches the one list held by
 * Engines(). The fixed list of known engines takes no part in creation: it only lets
 * RaiseNotInstalled name the language, so an id outside it can be registered too.
 */
#include "script/host/script_engines.h"

#include <algorithm>
#include <array>
#include <utility>
#include <vector>

#include "platform/text_compare.h"

namespace koralind::script {

namespace {

struct KnownEngine {
    std::string_view ClassId;
    std::string_view Language;
    // The plain language an encoded one decodes to; empty for a plain language.
    std::string_view DecodedLanguage;
};

constexpr std::array<KnownEngine, 7> kKnownEngines = {{
    {CLSID_VBScript, "VBScript", ""},
    {CLSID_VBScriptEncode, "VBScriptEncode", "VBScript"},
    {CLSID_JavaScript, "JavaScript", ""},
    {CLSID_JavaScriptEncode, "JavaScriptEncode", "JavaScript"},
    {CLSID_PythonScript, "PythonScript", ""},
    {CLSID_PerlScript, "PerlScript", ""},
    {CLSID_EnableScript, "EnableScript", ""},
}};

struct EngineEntry {
    // An owned copy, since the caller's string_view may not outlive the registration.
    std::string ClassId;
    ScriptEngineFactory Create;
};

std::vector<EngineEntry>& Engines() {
    // Built on first use, so a library may register its engine during static initialization,
    // whatever the order of the source files.
    static std::vector<EngineEntry> engines;
    return engines;
}

// The iterator is good until the table next grows or loses an entry, so callers use it at once.
std::vector<EngineEntry>::iterator FindEngine(std::string_view classId) {
    auto& engines = Engines();
    return std::find_if(engines.begin(), engines.end(), [&](const EngineEntry& entry) {
        return platform::SameText(entry.ClassId, classId);
    });
}

const KnownEngine* FindKnownEngine(std::string_view classId) {
    for (const KnownEngine& known : kKnownEngines) {
        if (platform::SameText(known.ClassId, classId)) return &known;
    }
    return nullptr;
}

[[noreturn]] void RaiseNotInstalled(std::string_view classId) {
    const KnownEngine* known = FindKnownEngine(classId);
    std::string message;
    if (known == nullptr) {
        // For example, VBScriptEncode without a factory gives the advice to run the decoded script
        // as VBScript, PerlScript is reported as not installed, and an unlisted id is quoted as it
        // came.
        message = "No script engine is installed for the class " + std::string(classId);
    } else if (!known->DecodedLanguage.empty()) {
        message = std::string(known->Language) +
                  " scripts are encoded and cannot be run: decode the script and run it as " +
                  std::string(known->DecodedLanguage);
    } else {
        message = std::string(known->Language) +
                  " is not installed: no script engine for this language is available";
    }
    throw EScriptEngineNotInstalled(message);
}

}  // namespace

void RegisterScriptEngine(std::string_view classId, ScriptEngineFactory factory) {
    auto existing = FindEngine(classId);
    if (existing != Engines().end()) {
        // The entry keeps its place and the spelling of its id; later creations use the new
        // factory.
        existing->Create = std::move(factory);
        return;
    }
    Engines().push_back({std::string(classId), std::move(factory)});
}

void UnregisterScriptEngine(std::string_view classId) {
    auto existing = FindEngine(classId);
    // Removing an id that is not registered does nothing.
    if (existing != Engines().end()) Engines().erase(existing);
}

bool IsScriptEngineInstalled(std::string_view classId) {
    return FindEngine(classId) != Engines().end();
}

IActiveScriptRef CreateScriptEngine(std::string_view classId) {
    auto entry = FindEngine(classId);
    // An empty factory counts as not installed, because calling an empty std::function would throw
    // std::bad_function_call instead of an error that names the language.
    if (entry == Engines().end() || !entry->Create) RaiseNotInstalled(classId);
    IActiveScriptRef engine = entry->Create();
    if (!engine) throw SScriptEngineRunException("Scripting engine can't be started");
    return engine;
}

}  // namespace koralind::script
