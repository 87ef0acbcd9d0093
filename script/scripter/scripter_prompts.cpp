/*
 * Keeps the process-wide error prompt, message handler and title through which scripts reach the
 * application. They live in function-local statics, made on first use and guarded by one shared
 * lock. Installing a handler returns the former one, so a caller can put it back later.
 */
#include "script/scripter/scripter_prompts.h"

#include <utility>

#include "platform/mutex.h"

namespace koralind::script {
namespace {

platform::Mutex& PromptLock() {
    static platform::Mutex lock;
    return lock;
}

TScriptErrorPromptHandler& Handler() REQUIRES(PromptLock()) {
    static TScriptErrorPromptHandler handler;
    return handler;
}

TScriptMessageHandler& MessageHandler() REQUIRES(PromptLock()) {
    static TScriptMessageHandler handler;
    return handler;
}

std::string& Title() REQUIRES(PromptLock()) {
    static std::string title = "Koralind";
    return title;
}

}  // namespace

TScriptErrorPromptHandler SetScriptErrorPromptHandler(TScriptErrorPromptHandler handler) {
    platform::MutexLock lock(PromptLock());
    return std::exchange(Handler(), std::move(handler));
}

bool AskContinueAfterScriptError(const TScriptErrorPrompt& prompt) {
    TScriptErrorPromptHandler handler;
    {
        // Only the copy is made under the lock. The handler may keep a box open for long or
        // install another handler itself, which would block on a lock still held.
        platform::MutexLock lock(PromptLock());
        handler = Handler();
    }
    return handler ? handler(prompt) : false;
}

TScriptMessageHandler SetScriptMessageHandler(TScriptMessageHandler handler) {
    platform::MutexLock lock(PromptLock());
    return std::exchange(MessageHandler(), std::move(handler));
}

void ShowScriptMessage(const std::string& text) {
    TScriptMessageHandler handler;
    {
        platform::MutexLock lock(PromptLock());
        // Copied for the same reason as the error prompt's handler.
        handler = MessageHandler();
    }
    if (handler) handler(text);
}

void SetScriptApplicationTitle(std::string title) {
    platform::MutexLock lock(PromptLock());
    Title() = std::move(title);
}

std::string ScriptApplicationTitle() {
    platform::MutexLock lock(PromptLock());
    return Title();
}

}  // namespace koralind::script
