#pragma once

#include <cstdint>
#include <functional>
#include <span>
#include <stdexcept>

namespace koralind::script::delphi {

// "Invalid pointer operation": a handle that names no block, a range outside its block, Release.
class EInvalidPointer : public std::runtime_error {
public:
    EInvalidPointer() : std::runtime_error("Invalid pointer operation") {}
};

// Memory that scripts allocate (GetMem, ReallocMem) and hand to BlockRead, BlockWrite and
// FillChar. Scripts hold 32-bit values, so a block is known to them by a handle from a table
// rather than by its address: no script number ever becomes an address, and every access is
// checked against the block's size. Handle 0 is nil. Safe to use from any thread.
std::int32_t AllocateBlock(std::int32_t size);
// Nothing for 0.
void FreeBlock(std::int32_t handle);
// A new block for 0; the contents are kept up to the smaller size.
std::int32_t ResizeBlock(std::int32_t handle, std::int32_t size);
// Runs use with the first count bytes of the block under the table's lock.
void UseBlock(std::int32_t handle, std::int32_t count,
              const std::function<void(std::span<std::uint8_t>)>& use);

}  // namespace koralind::script::delphi
