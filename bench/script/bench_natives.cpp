/*
 * Publishes the constant property Value and the routine BenchNext to the script registry, and
 * hands out the dispatch objects through which the script sides reach them.
 */
#include "bench_natives.h"

#include "platform/class_info_builder.h"
#include "script/comp_wrapper.h"
#include "script/object_bridge.h"
#include "script/registry.h"
#include "script_bench.h"

namespace koralind::bench::script {

const platform::TClassInfo& TBenchObject::StaticClassInfo() {
    static const platform::TClassInfo info =
        platform::TClassInfoBuilder<TBenchObject>("TBenchObject",
                                                  &platform::TComponent::StaticClassInfo())
            .Integer("Value", &TBenchObject::Value)
            .Build();
    return info;
}

std::int32_t TBenchObject::Value() const {
    return kBenchObjectValue;
}

void RegisterBenchNatives() {
    // The initialiser of a local static runs once, so each side can call this without registering
    // anything twice.
    static const bool registered = [] {
        koralind::script::RegisterClassList({&TBenchObject::StaticClassInfo()});
        koralind::script::RegisterProc(
            nullptr, "BenchNext", koralind::script::TMethodKind::mtProc,
            [](std::int32_t value) { return value + static_cast<std::int32_t>(kBenchNextStep); });
        return true;
    }();
    (void)registered;
}

koralind::script::IDispatchRef BenchGlobalDispatch() {
    return koralind::script::GetObjectDispatch(nullptr);
}

koralind::script::IDispatchRef BenchObjectDispatch() {
    // Static, because the dispatch object is made from its address and is used long after this
    // call returns.
    static TBenchObject object;
    return koralind::script::GetObjectDispatch(&object);
}

}  // namespace koralind::bench::script
