#pragma once

// The native side of the native cases, the same for every language of ours: the routine
// BenchNext registered with the script registry (reached through the null wrapper, the item
// "vcl" with global members) and the object BenchObject, whose published property Value the
// object bridge reads.

#include <cstdint>

#include "platform/component.h"
#include "script/dispatch_ref.h"

namespace koralind::bench::script {

class TBenchObject : public platform::TComponent {
public:
    TBenchObject() : TComponent(nullptr) {}

    static const platform::TClassInfo& StaticClassInfo();
    const platform::TClassInfo& ClassInfo() const override { return StaticClassInfo(); }

    std::int32_t Value() const;
};

// Registers BenchNext and the object's class; the first call only.
void RegisterBenchNatives();
// The dispatch objects a language adds as the items "vcl" (with global members) and
// "BenchObject" (without).
koralind::script::IDispatchRef BenchGlobalDispatch();
koralind::script::IDispatchRef BenchObjectDispatch();

}  // namespace koralind::bench::script
