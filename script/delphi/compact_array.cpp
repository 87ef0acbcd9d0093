/*
 * Creates the kind lane of a compact array and expands both lanes into the full Variant array they
 * stand for.
 */
#include "script/delphi/compact_array.h"

#include "platform/variant_array.h"

namespace koralind::script::delphi {

// The count is taken in 64 bits: bounds of -2147483648 and 2147483647 would overflow 32. A
// highBound of lowBound - 1 gives no elements.
CompactArray::CompactArray(std::int32_t lowBound, std::int32_t highBound)
    : lowBound_(lowBound),
      kinds_(static_cast<std::size_t>(std::int64_t{highBound} - lowBound + 1), kEmpty) {}

platform::Variant CompactArray::ToVariant() const {
    platform::Variant result =
        platform::VarArrayCreate({lowBound_, HighBound()}, platform::varVariant);
    platform::VariantArray& array = result.ArrayValue();
    for (std::size_t k = 0; k < kinds_.size(); ++k) {
        const std::int32_t index[] = {
            static_cast<std::int32_t>(std::int64_t{lowBound_} + std::int64_t(k))};
        platform::Variant& element = array.ElementRef(index);
        switch (kinds_[k]) {
            case kFalse:
                element = platform::Variant(false);
                break;
            case kTrue:
                element = platform::Variant(true);
                break;
            case kInteger:
                // An element marked kInteger has its lane: StoreInteger sizes integers_ before it
                // sets the kind.
                element = platform::Variant(integers_[k]);
                break;
            case kNull:
                element = platform::Variant::Null();
                break;
            // An Empty element stays as VarArrayCreate made it.
            default:
                break;
        }
    }
    return result;
}

}  // namespace koralind::script::delphi
