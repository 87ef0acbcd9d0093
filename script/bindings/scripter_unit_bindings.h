#pragma once

namespace koralind::script {

// Makes the scripter unit visible to scripts: the scripter and its event items with their
// methods and properties, the runner base, the registry queries, the value conversions of the
// bridge, the script-running routines, the event-binding routines, the records of parameter
// descriptors, the event types of the scripter and of forms, and the scripter's constants.
// Runs once; a second call does nothing. Registrations are never taken back.
void RegisterScripterUnitBindings();

}  // namespace koralind::script
