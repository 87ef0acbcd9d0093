#pragma once

namespace koralind::collection {

// Makes the field controls and the page control visible to scripts of every language: the tab
// unit's routine, methods, event types, classes, constants and properties (RegisterGSTabsBindings,
// in the order that unit registers them), the event types of the controls' input events and the
// classes of the data-aware, picture, list and link controls.
//
// The program calls it once at start-up, before any script runs; later calls do nothing. The
// registry cannot take back classes, properties and event types, so the registrations stay for
// the process.
void RegisterControlScriptBindings();

// The tab unit's own table; RegisterControlScriptBindings calls it.
void RegisterGSTabsBindings();

}  // namespace koralind::collection
