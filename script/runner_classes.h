#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/class_info.h"
#include "script/script_runner.h"

namespace koralind::script {

// The names under which a runner class records its two properties (scripts see them as
// constants).
inline constexpr std::string_view SRunnerExtension = "ScriptRun.Extension";
inline constexpr std::string_view SRunnerDescription = "ScriptRun.Description";

// Records a runner class under a file extension (without the point) and a language name. A class
// registered again takes the new extension, language and factory in its first place.
void RegisterRunner(const platform::TClassInfo& runnerClass, TScriptRunnerFactory factory,
                    std::string extension, std::string language);

// The same for a runner class R constructed from (scripter, script name).
template <typename R>
void RegisterRunner(std::string extension, std::string language) {
    RegisterRunner(
        R::StaticClassInfo(),
        [](TQXScripter* scripter, const std::string& name) -> std::unique_ptr<TScriptRunner> {
            return std::make_unique<R>(scripter, name);
        },
        std::move(extension), std::move(language));
}

// The first registered runner class whose extension, respectively language, equals the text
// without regard to case; null when none. The result stays valid until the class is registered
// again or unregistered.
const TScriptRunnerClass* FindRunnerByExtension(std::string_view extension);
const TScriptRunnerClass* FindRunnerByLanguage(std::string_view language);

// Forgets a runner class; nothing when it is not registered.
void UnregisterRunner(const platform::TClassInfo& runnerClass);

// Every registered runner class in registration order.
std::vector<const TScriptRunnerClass*> RegisteredRunners();

}  // namespace koralind::script
