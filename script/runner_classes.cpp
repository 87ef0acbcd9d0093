/*
 * Keeps the program's table of script runner classes and answers lookups by file extension or
 * language name. RegisterRunner identifies an entry by the address of its class info, so a
 * repeated registration rewrites that entry in place. Both lookups go through FindRunner, which
 * walks the list in registration order and hands out a pointer into it.
 */
#include "script/runner_classes.h"

#include <algorithm>
#include <list>

#include "platform/text_compare.h"

namespace koralind::script {

namespace {

// A list keeps every entry at its address while others come and go.
std::list<TScriptRunnerClass>& RunnerClasses() {
    static std::list<TScriptRunnerClass> classes;
    return classes;
}

bool IsRunnerClass(const platform::TClassInfo& info) {
    return info.InheritsFrom(TScriptRunner::StaticClassInfo());
}

template <typename Matches>
const TScriptRunnerClass* FindRunner(Matches matches) {
    for (const TScriptRunnerClass& entry : RunnerClasses()) {
        // RegisterRunner takes a class without checking its ancestry, so the check is made here;
        // when two classes share an extension, the one registered first wins.
        if (IsRunnerClass(*entry.ClassInfo) && matches(entry)) return &entry;
    }
    return nullptr;
}

}  // namespace

void RegisterRunner(const platform::TClassInfo& runnerClass, TScriptRunnerFactory factory,
                    std::string extension, std::string language) {
    auto& classes = RunnerClasses();
    auto existing = std::find_if(classes.begin(), classes.end(), [&](const auto& entry) {
        return entry.ClassInfo == &runnerClass;
    });
    // A new entry has a null ClassInfo until the next line, and FindRunner dereferences that field
    // untested.
    TScriptRunnerClass& entry = existing != classes.end() ? *existing : classes.emplace_back();
    entry.ClassInfo = &runnerClass;
    entry.Create = std::move(factory);
    entry.Extension = std::move(extension);
    entry.Language = std::move(language);
}

const TScriptRunnerClass* FindRunnerByExtension(std::string_view extension) {
    return FindRunner([&](const TScriptRunnerClass& entry) {
        return platform::SameText(entry.Extension, extension);
    });
}

const TScriptRunnerClass* FindRunnerByLanguage(std::string_view language) {
    return FindRunner([&](const TScriptRunnerClass& entry) {
        return platform::SameText(entry.Language, language);
    });
}

void UnregisterRunner(const platform::TClassInfo& runnerClass) {
    // Frees the list node, so pointers to this entry end here while those to other entries stay
    // good.
    RunnerClasses().remove_if(
        [&](const TScriptRunnerClass& entry) { return entry.ClassInfo == &runnerClass; });
}

std::vector<const TScriptRunnerClass*> RegisteredRunners() {
    std::vector<const TScriptRunnerClass*> result;
    for (const TScriptRunnerClass& entry : RunnerClasses()) result.push_back(&entry);
    return result;
}

}  // namespace koralind::script
