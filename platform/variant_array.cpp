/*
 * Bounds checks, index arithmetic, creation and resizing for Variant arrays. Creation validates
 * the dimensions and fills one flat vector with the element type's zero, and later access turns an
 * index list into a position in that vector. The free routines find the array through ArrayOf,
 * which follows by-reference Variants, and leave the checks to VariantArray. The bounds and the
 * vector's size must always agree, because index checks look only at the bounds.
 */
#include "platform/variant_array.h"

#include <utility>

#include "platform/variant_convert.h"

namespace koralind::platform {

namespace {

bool IsElementType(TVarType type) {
    // The codes from varSmallint to varUnknown are contiguous and include varVariant; Empty and
    // Null lie below them, and any code with the array or by-reference flag lies far above.
    return (type >= varSmallint && type <= varUnknown) || type == varByte || type == varString;
}

std::size_t DimensionLength(const VarArrayBound& bound) {
    // Widened to 64 bits so that the full 32-bit range, 2^32 indices, does not overflow. Callers
    // must first ensure HighBound >= LowBound - 1: 0..-1 gives 0, but a lower high bound would
    // turn into a huge unsigned length.
    return static_cast<std::size_t>(std::int64_t{bound.HighBound} - bound.LowBound + 1);
}

const VariantArray& ArrayOf(const Variant& value) {
    return GetRefVariant(value).ArrayValue();
}

// Returns the array in place, not a copy, so a write through a by-reference Variant changes the
// array it refers to.
VariantArray& ArrayOf(Variant& value) {
    return GetRefVariant(value).ArrayValue();
}

}  // namespace

Variant VarArrayZeroElement(TVarType elementType) {
    switch (elementType) {
        case varSmallint:
            return Variant::FromSmallint(0);
        case varInteger:
            return Variant(0);
        case varSingle:
            return Variant(0.0f);
        case varDouble:
            return Variant(0.0);
        case varCurrency:
            return Variant::FromCurrency(0);
        case varDate:
            return Variant::FromDate(0);
        case varOleStr:
            return Variant::FromOleStr({});
        case varDispatch:
            return Variant::FromDispatch(nullptr);
        case varError:
            return Variant::FromError(0);
        case varBoolean:
            return Variant(false);
        case varUnknown:
            return Variant::FromUnknown(nullptr);
        case varByte:
            return Variant::FromByte(0);
        case varString:
            return Variant(std::string());
        default:
            // varVariant ends up here, so its elements start as Empty.
            return Variant();
    }
}

VariantArray::VariantArray(std::span<const VarArrayBound> bounds, TVarType elementType)
    : elementType_(elementType), bounds_(bounds.begin(), bounds.end()) {
    if (!IsElementType(elementType) || bounds.empty() ||
        bounds.size() > static_cast<std::size_t>(kMaxVarArrayDims)) {
        RaiseVariantError(VariantErrorKind::ArrayCreate);
    }
    std::size_t count = 1;
    for (const VarArrayBound& bound : bounds) {
        // With low bound 5, a high bound of 4 makes an empty dimension and 3 fails. The 64-bit
        // subtraction keeps the lowest 32-bit low bound from overflowing.
        if (std::int64_t{bound.HighBound} < std::int64_t{bound.LowBound} - 1) {
            RaiseVariantError(VariantErrorKind::ArrayCreate);
        }
        const std::size_t length = DimensionLength(bound);
        // Dividing the limit avoids overflowing the product: after 4096, a length of 4096 just
        // fits 2^24, while 4097 gives a quotient of 4095 and fails. A zero length skips the
        // division and keeps count at 0 from then on.
        if (length != 0 && count > kMaxVarArrayElements / length) {
            RaiseVariantError(VariantErrorKind::ArrayCreate);
        }
        count *= length;
    }
    elements_.assign(count, VarArrayZeroElement(elementType));
}

const VarArrayBound& VariantArray::Bound(int dim) const {
    if (dim < 1 || dim > DimCount()) RaiseVariantError(VariantErrorKind::ArrayBounds);
    return bounds_[static_cast<std::size_t>(dim - 1)];
}

std::size_t VariantArray::FlatIndexOfDimensions(std::span<const std::int32_t> indices) const {
    // Must come before the loop, which reads one index for each stored dimension.
    if (indices.size() != bounds_.size()) RaiseVariantError(VariantErrorKind::ArrayBounds);
    std::size_t flat = 0;
    std::size_t stride = 1;
    for (std::size_t dim = 0; dim < bounds_.size(); ++dim) {
        const VarArrayBound& bound = bounds_[dim];
        if (indices[dim] < bound.LowBound || indices[dim] > bound.HighBound) {
            RaiseVariantError(VariantErrorKind::ArrayBounds);
        }
        // For bounds 0..9 × 1..3, indices (4, 2) give 4 × 1 + (2 - 1) × 10 = 14.
        flat += static_cast<std::size_t>(std::int64_t{indices[dim]} - bound.LowBound) * stride;
        stride *= DimensionLength(bound);
    }
    return flat;
}

void VariantArray::Put(std::span<const std::int32_t> indices, const Variant& value,
                       const FormatSettings& fs) {
    // A bad index raises here, before any conversion is tried.
    const std::size_t flat = FlatIndex(indices);
    // Convert before storing: value may be this very element, or a failed conversion would
    // otherwise leave the element half-changed.
    Variant converted = VarAsType(value, elementType_, fs);
    elements_[flat] = std::move(converted);
}

// The number of elements sharing one last index: 10 for 0..9 × 1..3, and 1 for a one-dimensional
// array. The constructor limited each partial product, so this one cannot overflow.
std::size_t VariantArray::ElementsPerLastIndex() const {
    std::size_t count = 1;
    for (std::size_t dim = 0; dim + 1 < bounds_.size(); ++dim)
        count *= DimensionLength(bounds_[dim]);
    return count;
}

void VariantArray::RedimLastDimension(std::int32_t highBound) {
    VarArrayBound& last = bounds_.back();
    if (std::int64_t{highBound} < std::int64_t{last.LowBound} - 1) {
        RaiseVariantError(VariantErrorKind::ArrayBounds);
    }
    const std::size_t perIndex = ElementsPerLastIndex();
    const std::size_t length = DimensionLength({last.LowBound, highBound});
    // When an earlier dimension is empty, the total stays 0 whatever the new length, and the
    // division must be skipped.
    if (perIndex != 0 && length > kMaxVarArrayElements / perIndex) {
        RaiseVariantError(VariantErrorKind::ArrayCreate);
    }
    // Growing 0..9 × 1..3 to 1..5 goes from 30 to 50 elements; the first 30 keep their positions
    // because the last index varies slowest.
    elements_.resize(perIndex * length, VarArrayZeroElement(elementType_));
    // Set only after the resize, so a failed allocation leaves the old bounds matching the old
    // elements.
    last.HighBound = highBound;
}

Variant VarArrayCreate(std::span<const VarArrayBound> bounds, TVarType elementType) {
    return Variant::FromArray(std::make_unique<VariantArray>(bounds, elementType));
}

Variant VarArrayCreate(std::initializer_list<std::int32_t> boundPairs, TVarType elementType) {
    // The loop steps by two and reads it[1], so an odd count would run past the end. An empty list
    // passes here and fails in the constructor for having no dimensions.
    if (boundPairs.size() % 2 != 0) RaiseVariantError(VariantErrorKind::ArrayCreate);
    std::vector<VarArrayBound> bounds;
    for (auto it = boundPairs.begin(); it != boundPairs.end(); it += 2) {
        bounds.push_back({it[0], it[1]});
    }
    return VarArrayCreate(bounds, elementType);
}

Variant VarArrayOf(std::span<const Variant> values) {
    // No values give the bounds 0..-1, an empty array, and the loop below does not run.
    const VarArrayBound bound{0, static_cast<std::int32_t>(values.size()) - 1};
    auto array = std::make_unique<VariantArray>(std::span(&bound, 1), varVariant);
    for (std::int32_t i = 0; i <= bound.HighBound; ++i) {
        // ElementRef is allowed because the element type is varVariant, and no conversion is
        // needed. VarCopyIndirect stores the referred value, so the array does not depend on the
        // lifetime of a reference's target.
        array->ElementRef(std::span(&i, 1)) = VarCopyIndirect(values[static_cast<size_t>(i)]);
    }
    return Variant::FromArray(std::move(array));
}

Variant VarArrayOf(std::initializer_list<Variant> values) {
    return VarArrayOf(std::span(values.begin(), values.size()));
}

int VarArrayDimCount(const Variant& value) {
    // Tested first because ArrayOf raises for a value that is not an array.
    return VarIsArray(value) ? ArrayOf(value).DimCount() : 0;
}

std::int32_t VarArrayLowBound(const Variant& value, int dim) {
    return ArrayOf(value).Bound(dim).LowBound;
}

std::int32_t VarArrayHighBound(const Variant& value, int dim) {
    return ArrayOf(value).Bound(dim).HighBound;
}

Variant VarArrayGet(const Variant& value, std::span<const std::int32_t> indices) {
    // The result is a copy, so assigning to it does not change the array; VarArrayElementRef gives
    // the element itself.
    return ArrayOf(value).At(indices);
}

Variant VarArrayGet(const Variant& value, std::initializer_list<std::int32_t> indices) {
    return VarArrayGet(value, std::span(indices.begin(), indices.size()));
}

void VarArrayPut(Variant& value, const Variant& element, std::span<const std::int32_t> indices,
                 const FormatSettings& fs) {
    ArrayOf(value).Put(indices, element, fs);
}

void VarArrayPut(Variant& value, const Variant& element,
                 std::initializer_list<std::int32_t> indices, const FormatSettings& fs) {
    VarArrayPut(value, element, std::span(indices.begin(), indices.size()), fs);
}

// The reference lasts only while the array keeps its storage: a redim may move the elements, and
// clearing or reassigning the Variant that holds the array destroys them.
Variant& VarArrayElementRef(Variant& value, std::span<const std::int32_t> indices) {
    return ArrayOf(value).ElementRef(indices);
}

void VarArrayRedim(Variant& value, std::int32_t highBound) {
    ArrayOf(value).RedimLastDimension(highBound);
}

}  // namespace koralind::platform
