#include "script/scripter/scripter_prompts.h"

#include <mutex>
#include <utility>

namespace koralind::script {
namespace {

std::mutex& PromptLock() {
    static std::mutex lock;
    return lock;
}

TScriptErrorPromptHandler& Handler() {
    static TScriptErrorPromptHandler handler;
    return handler;
}

TScriptMessageHandler& MessageHandler() {
    static TScriptMessageHandler handler;
    return handler;
}

std::string& Title() {
    static std::string title = "Koralind";
    return title;
}

}  // namespace

TScriptErrorPromptHandler SetScriptErrorPromptHandler(TScriptErrorPromptHandler handler) {
    std::lock_guard lock(PromptLock());
    return std::exchange(Handler(), std::move(handler));
}

bool AskContinueAfterScriptError(const TScriptErrorPrompt& prompt) {
    TScriptErrorPromptHandler handler;
    {
        std::lock_guard lock(PromptLock());
        handler = Handler();
    }
    return handler ? handler(prompt) : false;
}

TScriptMessageHandler SetScriptMessageHandler(TScriptMessageHandler handler) {
    std::lock_guard lock(PromptLock());
    return std::exchange(MessageHandler(), std::move(handler));
}

void ShowScriptMessage(const std::string& text) {
    TScriptMessageHandler handler;
    {
        std::lock_guard lock(PromptLock());
        handler = MessageHandler();
    }
    if (handler) handler(text);
}

void SetScriptApplicationTitle(std::string title) {
    std::lock_guard lock(PromptLock());
    Title() = std::move(title);
}

std::string ScriptApplicationTitle() {
    std::lock_guard lock(PromptLock());
    return Title();
}

}  // namespace koralind::script
