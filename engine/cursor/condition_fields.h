#pragma once

#include <cstdint>
#include <vector>

#include "engine/expr/exp_token.h"

namespace koralind::engine {

class TDataFile;

// The bytes of a stored record that a condition's verdict depends on: the places of the fields
// its columns read. Every operator and function of a condition is a function of its operands
// alone, so two images of a record that agree on these bytes get the same verdict, and a
// record changed elsewhere keeps the verdict it had.
//
// A condition that looks beyond its record has no such bytes (Known false): a sub-select, a BLOB
// column (its value lies in the BLOB file), a calculated field.
class TConditionFields {
public:
    TConditionFields(const TExpToken& condition, const TDataFile& file);

    bool Known() const { return known_; }
    // Both images hold the same bytes in every place the condition reads; false when not Known.
    bool SameIn(const std::uint8_t* a, const std::uint8_t* b) const;

private:
    struct Place {
        std::size_t Offset = 0;
        std::size_t Length = 0;
    };

    void Collect(const TExpToken& node, const TDataFile& file);

    std::vector<Place> places_;
    bool known_ = true;
};

}  // namespace koralind::engine
