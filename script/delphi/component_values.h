#pragma once

#include <cstdint>
#include <string>

#include "platform/stream.h"
#include "platform/variant.h"
#include "script/component_value_type.h"

namespace koralind::script::delphi {

class ComponentWriter {
public:
    explicit ComponentWriter(platform::TStream& stream) : stream_(stream) {}

    void Integer(std::int32_t value);
    void String(const std::string& value);
    void Boolean(bool value) { Byte(value ? vaTrue : vaFalse); }
    // A constant of the compiler: each Variant type by its own encoding.
    void Value(const platform::Variant& value);

private:
    void Byte(std::uint8_t value) { stream_.WriteBuffer(&value, 1); }
    void Raw(std::uint64_t value, int size);

    platform::TStream& stream_;
};

// Reads what ComponentWriter wrote; a type byte other than the one expected raises the platform's
// stream read error.
class ComponentReader {
public:
    explicit ComponentReader(platform::TStream& stream) : stream_(stream) {}

    std::int32_t Integer();
    std::string String();
    bool Boolean();
    platform::Variant Value();

private:
    std::uint8_t Byte();
    std::uint64_t Raw(int size);
    std::int32_t IntegerOfType(std::uint8_t type);
    std::string Bytes(std::size_t count);

    platform::TStream& stream_;
};

}  // namespace koralind::script::delphi
