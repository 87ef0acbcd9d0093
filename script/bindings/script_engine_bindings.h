#pragma once

namespace koralind::script {

// The script engine's start-up registration, in the order scripts rely on: the scripter unit,
// the system unit, the tokenizers, then the runners of the script host's languages. The program
// calls it once before the first script runs (registrations made by static objects could be
// dropped by the linker); later calls do nothing.
void RegisterScriptEngineBindings();

}  // namespace koralind::script
