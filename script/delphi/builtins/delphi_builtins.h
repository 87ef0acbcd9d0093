#pragma once

namespace koralind::script::delphi {

// The classic Pascal routines of DelphiScript (files, folders, text, math, memory, ordinals),
// registered for the DelphiScript runner only. Repeated calls change nothing.
void RegisterDelphiBuiltins();

// The groups, each registered once by RegisterDelphiBuiltins.
void RegisterFileRoutines();
void RegisterTextRoutines();
void RegisterNumberRoutines();
void RegisterMemoryRoutines();
void RegisterExternalRoutines();

}  // namespace koralind::script::delphi
