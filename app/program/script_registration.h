#pragma once

namespace koralind::app {

// What scripts see, registered once at start-up before the main window is made: the script
// engine's own units and runners, the three languages, the report page producer, the database
// components, the platform's classes and the collection engine's routines, aliases, chart and
// controls, in that order, and the dialogs of VBScript's MsgBox and InputBox. The destructor
// unregisters those that can be, in reverse order.
class TScriptRegistration {
public:
    TScriptRegistration();
    ~TScriptRegistration();
    TScriptRegistration(const TScriptRegistration&) = delete;
    TScriptRegistration& operator=(const TScriptRegistration&) = delete;
};

}  // namespace koralind::app
