#pragma once

namespace koralind::app {

// Routes VBScript's MsgBox and InputBox, in add-ins, reports and templates alike, to the
// program's dialogs: MsgBox to a message box with the buttons, icon and default button its flags
// ask for, run through the modal-dialog seam, and InputBox to the input prompt of the collection
// layer. Without this every MsgBox answered OK and every InputBox Empty, unseen.
void InstallVbScriptPrompts();
// Puts back the silent answers.
void RemoveVbScriptPrompts();

}  // namespace koralind::app
