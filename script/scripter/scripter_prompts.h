#pragma once

#include <functional>
#include <string>

namespace koralind::script {

// The message box a scripter shows for a script error it may continue after. The script engine
// has no windows: the application installs the box, tests install a fake. Without one the answer
// is Cancel, so an unattended script stops at its first error.
struct TScriptErrorPrompt {
    std::string Caption;  // the application's title
    std::string Text;     // the error text and "Continue execution?"
};
// True for OK (continue), false for Cancel.
using TScriptErrorPromptHandler = std::function<bool(const TScriptErrorPrompt& prompt)>;

// Installs the handler and answers the one it replaces.
TScriptErrorPromptHandler SetScriptErrorPromptHandler(TScriptErrorPromptHandler handler);
bool AskContinueAfterScriptError(const TScriptErrorPrompt& prompt);

// The message a script shows (ShowMessage): the application installs a box with an OK button,
// tests a recorder. Without a handler the message goes nowhere, so an unattended script runs on.
using TScriptMessageHandler = std::function<void(const std::string& text)>;

// Installs the handler and answers the one it replaces.
TScriptMessageHandler SetScriptMessageHandler(TScriptMessageHandler handler);
void ShowScriptMessage(const std::string& text);

// The caption of the box.
void SetScriptApplicationTitle(std::string title);
std::string ScriptApplicationTitle();

}  // namespace koralind::script
