// GetMem, FreeMem, ReallocMem, New, Dispose, Release, FillChar and Assigned over the block
// table: a script's pointer is a block handle, never an address.

#include <algorithm>
#include <cstdint>

#include "platform/variant.h"
#include "platform/variant_convert.h"
#include "script/delphi/builtins/delphi_builtins.h"
#include "script/delphi/builtins/memory_blocks.h"
#include "script/delphi/delphi_runner.h"
#include "script/registry.h"

namespace koralind::script::delphi {

using platform::Variant;

namespace {

// Follows a by-reference argument, so the handle comes from the script's variable.
std::int32_t HandleOf(const Variant& pointer) {
    return platform::VarToInteger(platform::GetRefVariant(pointer));
}

}  // namespace

void RegisterMemoryRoutines() {
    const platform::TClassInfo& runner = TDelphiRunner::StaticClassInfo();
    RegisterRunnerProc(runner, "GetMem",
                       [](Variant& p, std::int32_t size) { p = Variant(AllocateBlock(size)); });
    // The variable keeps its number after the free, so freeing it again raises unless that handle
    // has been given out anew.
    RegisterRunnerProc(runner, "FreeMem", [](Variant& p) { FreeBlock(HandleOf(p)); });
    RegisterRunnerProc(runner, "ReallocMem", [](Variant& p, std::int32_t size) {
        // A nil variable gets a new block. Size 0 keeps an empty block that still has to be freed.
        // If the resize throws, p is unchanged.
        p = Variant(ResizeBlock(HandleOf(p), size));
    });
    // Stores nil and allocates nothing, so a Dispose straight afterwards does nothing.
    RegisterRunnerProc(runner, "New", [](Variant& p) { p = Variant(std::int32_t{0}); });
    RegisterRunnerProc(runner, "Dispose", [](Variant& p) { FreeBlock(HandleOf(p)); });
    RegisterRunnerProc(runner, "Release", [](Variant&) { throw EInvalidPointer(); });
    RegisterRunnerProc(runner, "FillChar",
                       [](std::int32_t p, std::int32_t count, std::uint8_t value) {
                           // Returns before the handle is looked up, so an empty fill raises
                           // nothing even for nil.
                           if (count <= 0) return;
                           UseBlock(p, count, [value](std::span<std::uint8_t> bytes) {
                               std::fill(bytes.begin(), bytes.end(), value);
                           });
                       });
    RegisterRunnerProc(runner, "Assigned", [](Variant p) {
        const Variant& value = platform::GetRefVariant(p);
        if (platform::VarIsEmpty(value) || platform::VarIsNull(value)) return false;
        // Objects are judged by their pointer, other values as numbers. A freed handle that is not
        // 0 still counts as assigned, since the block table is not asked.
        if (platform::VarType(value) == platform::varDispatch ||
            platform::VarType(value) == platform::varUnknown) {
            return value.ObjectValue() != nullptr;
        }
        return platform::VarToInteger(value) != 0;
    });
}

}  // namespace koralind::script::delphi
