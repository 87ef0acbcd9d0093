#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "platform/variant.h"
#include "script/delphi/cell.h"

namespace koralind::script::delphi {

// A one-dimensional array of Variants that the machine declared, held compactly while every
// element is Empty, Null, an Integer or a Boolean: one byte per element tells its kind (and a
// Boolean's value), and the integers, from the first one stored, lie in a lane of their own. An
// array of Booleans takes a sixteenth of the memory of Variant elements, so that walking it
// stays in the processor's caches.
//
// It behaves exactly as the Variant array it stands for (ToVariant); the cell holding it turns
// it into that array (Cell::ExpandCompact) before anything the compact form cannot hold.
class CompactArray {
public:
    // All elements Empty; the caller has checked the bounds (highBound >= lowBound - 1, no more
    // elements than a Variant array may have).
    CompactArray(std::int32_t lowBound, std::int32_t highBound);

    std::int32_t LowBound() const { return lowBound_; }
    std::int32_t HighBound() const {
        return static_cast<std::int32_t>(std::int64_t{lowBound_} + std::int64_t(kinds_.size()) - 1);
    }

    // The element's place; raises "Variant array index out of bounds" outside the bounds.
    std::size_t Offset(std::int32_t index) const {
        const auto k = static_cast<std::uint64_t>(std::int64_t{index} - lowBound_);
        if (k >= kinds_.size())
            platform::RaiseVariantError(platform::VariantErrorKind::ArrayBounds);
        return static_cast<std::size_t>(k);
    }

    // The element's place, or kOutside for an index outside the bounds: for the paths that leave
    // the error to the general one.
    static constexpr std::size_t kOutside = SIZE_MAX;
    std::size_t PlaceOf(std::int32_t index) const {
        const auto k = static_cast<std::uint64_t>(std::int64_t{index} - lowBound_);
        return k < kinds_.size() ? static_cast<std::size_t>(k) : kOutside;
    }

    // target := element k. The element is taken before target changes: target may be the cell
    // that holds this array.
    void Read(std::size_t k, Cell& target) const {
        switch (kinds_[k]) {
            case kFalse:
                target.SetBoolean(false);
                return;
            case kTrue:
                target.SetBoolean(true);
                return;
            case kInteger:
                target.SetInteger(integers_[k]);
                return;
            case kNull:
                target.SetNull();
                return;
            default:
                target.Clear();
                return;
        }
    }
    // element k := value (a cell read through its references); false, with nothing stored, for a
    // value of another kind than the four the array holds.
    bool Store(std::size_t k, const Cell& value) {
        switch (value.kind()) {
            case Cell::Kind::Boolean:
                StoreBoolean(k, value.Boolean());
                return true;
            case Cell::Kind::Integer:
                StoreInteger(k, value.Integer());
                return true;
            case Cell::Kind::Empty:
                kinds_[k] = kEmpty;
                return true;
            case Cell::Kind::Null:
                kinds_[k] = kNull;
                return true;
            default:
                return false;
        }
    }

    void StoreBoolean(std::size_t k, bool value) { kinds_[k] = value ? kTrue : kFalse; }
    void StoreInteger(std::size_t k, std::int32_t value) {
        if (integers_.empty()) integers_.resize(kinds_.size());
        kinds_[k] = kInteger;
        integers_[k] = value;
    }

    // The Variant array (varArray | varVariant) of the same bounds and elements.
    platform::Variant ToVariant() const;

private:
    enum ElementKind : std::uint8_t { kEmpty = 0, kNull, kFalse, kTrue, kInteger };

    std::int32_t lowBound_;
    std::vector<std::uint8_t> kinds_;
    std::vector<std::int32_t> integers_;
};

}  // namespace koralind::script::delphi
