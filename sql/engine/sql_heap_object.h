#pragma once

#include <cstddef>

#include "engine/base/engine_heap.h"

namespace koralind::sql {

// Statements, queries and their records live on the engine heap, so that the memory a prepared
// statement holds is counted with the engine's.
class TSqlHeapObject {
public:
    static void* operator new(std::size_t bytes) { return engine::EngineGetMem(bytes); }
    static void operator delete(void* block) { engine::EngineFreeMem(block); }

protected:
    TSqlHeapObject() = default;
    ~TSqlHeapObject() = default;
};

}  // namespace koralind::sql
