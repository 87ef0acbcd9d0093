#pragma once

#include <functional>
#include <string>

class QFontMetrics;

namespace koralind::collection {

// The message box and the one-line input dialog that the collection engine's routines and
// controls ask for. They go through handlers so that the code asking needs no window: the
// application installs its dialogs (InstallWidgetPrompts), tests install fakes that record the
// question and answer it. Without a handler a message goes unseen, a question is answered No and an
// input is cancelled, so
// unattended work never waits for a user.

// A notice with an OK button.
using TMessageHandler = std::function<void(const std::string& text)>;
// A Yes/No question; true for Yes.
using TConfirmHandler = std::function<bool(const std::string& text)>;

struct TInputRequest {
    std::string Caption;
    std::string Prompt;
    std::string Value;  // the text offered for editing
};
// The text entered; false for Cancel.
using TInputHandler = std::function<bool(const TInputRequest& request, std::string& value)>;

// Each installs its handler and answers the one it replaces; an empty one restores the default.
TMessageHandler SetMessageHandler(TMessageHandler handler);
TConfirmHandler SetConfirmHandler(TConfirmHandler handler);
TInputHandler SetInputHandler(TInputHandler handler);

void ShowMessage(const std::string& text);
// Without a handler the answer is No.
bool Confirm(const std::string& text);
// On OK value holds the entered text and the result is true; on Cancel value is unchanged.
bool InputQuery(const std::string& caption, const std::string& prompt, std::string& value);

// Installs Qt's modal message box, question box and input dialog, titled with the application's
// name, and routes the messages scripts show (ShowMessage) and the failures operations report to
// the application (a value a field refuses) to the message handler.
void InstallWidgetPrompts();

// The input box's width in a font: 45 average characters, as the old one. Sized to its short
// prompt alone, a box leaves too little of the title bar for its caption; the program's other
// small windows take this width too.
int InputBoxWidth(const QFontMetrics& metrics);

}  // namespace koralind::collection
