#pragma once

#include <array>
#include <cstdint>

#include "engine/format/index_format.h"
#include "engine/format/key_encoding.h"
#include "engine/format/record_layout.h"

namespace koralind::engine {

// The "Sys Deleted" key a stored record must have: its status byte and its record id. Every
// reader takes a status other than active for a deleted one, and so does the key.
inline std::array<std::uint8_t, kSysDeletedKeyLength> SysDeletedKeyOfRecord(std::uint8_t status,
                                                                            std::int32_t id) {
    std::array<std::uint8_t, kSysDeletedKeyLength> key{};
    key[0] = status == kRecordActive ? kRecordActive : kRecordDeleted;
    IntegerToKey(id, {key.data() + 1, kLogicalIdKeySize});
    return key;
}

}  // namespace koralind::engine
