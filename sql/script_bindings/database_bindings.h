#pragma once

namespace koralind::sql {

// Makes the database components visible to scripts of every language: the record types
// TKeyBuffer and TRecInfo, the engine's text and error routines, the constructors and public
// methods of the components, their event types, the component classes, the constants of their
// enumerations, their public properties and the variables Session and Sessions; with them the
// dataset contract every dataset offers (Open, First, Next, Edit, Post, FieldByName, field
// values), without which a script could not walk or change a table.
//
// The program calls RegisterDatabaseScriptBindings once at start-up, before any script runs;
// calls are counted, and only the first registers. UnregisterDatabaseScriptBindings undoes one
// call; the last takes back the routines, methods, constants and variables registered. The
// registry cannot take back properties, classes and event types: those are registered once per
// process and stay.
void RegisterDatabaseScriptBindings();
void UnregisterDatabaseScriptBindings();

}  // namespace koralind::sql
