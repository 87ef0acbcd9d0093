#pragma once

namespace koralind::collection {

// Makes VeskQuery and VeskTable known to scripts of every language: one class list, VeskQuery then
// VeskTable, and for each the constructor Create(owner), so that "VeskQuery.Create(Owner)" makes
// a query of its own class, bound to the program's database. Their properties and methods are
// the database components' (sql/script_bindings), which registering the aliases registers too.
//
// Calls are counted like those of the database bindings: the first registers, the last
// UnregisterAliasComponents withdraws the constructors and undoes its database registration.
void RegisterAliasComponents();
void UnregisterAliasComponents();

}  // namespace koralind::collection
