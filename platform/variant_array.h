#pragma once

#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <span>
#include <vector>

#include "platform/format_settings.h"
#include "platform/variant.h"

namespace koralind::platform {

struct VarArrayBound {
    std::int32_t LowBound = 0;
    std::int32_t HighBound = -1;

    bool operator==(const VarArrayBound&) const = default;
};

// Limits of one array; beyond them creation fails with "Error creating variant array".
inline constexpr int kMaxVarArrayDims = 64;
inline constexpr std::size_t kMaxVarArrayElements = std::size_t{1} << 24;

// The elements of a Variant array: dimensions with their own bounds (a dimension may be empty,
// HighBound = LowBound - 1) and an element type. Elements are stored with the first index
// varying fastest, as automation arrays are, so that only the last dimension can grow or shrink
// while keeping every element where it was. Each element holds a value of the element type
// (Empty for the element type varVariant) and never a by-reference Variant.
class VariantArray {
public:
    // Raises "Error creating variant array" for no or too many dimensions, a bound below its low
    // bound less one, too many elements, or an element type that cannot be an array element
    // (Empty, Null, by-reference, array or unknown codes).
    VariantArray(std::span<const VarArrayBound> bounds, TVarType elementType);

    TVarType ElementType() const { return elementType_; }
    int DimCount() const { return static_cast<int>(bounds_.size()); }
    // dim counts from 1; raises "Variant array index out of bounds" outside 1 .. DimCount.
    const VarArrayBound& Bound(int dim) const;
    std::size_t ElementCount() const { return elements_.size(); }

    // One index per dimension, first dimension first. Raises "Variant array index out of bounds"
    // for a wrong number of indices or an index outside its bounds.
    const Variant& At(std::span<const std::int32_t> indices) const {
        return elements_[FlatIndex(indices)];
    }
    // Stores value converted to the element type (a by-reference Variant stores the value it
    // refers to). A failed conversion raises and leaves the element as it was.
    void Put(std::span<const std::int32_t> indices, const Variant& value,
             const FormatSettings& fs = CurrentFormatSettings());
    // The element itself, for in-place use and references; only in arrays of varVariant, since a
    // typed element must not take another type ("Invalid variant operation" otherwise).
    Variant& ElementRef(std::span<const std::int32_t> indices) {
        if (elementType_ != varVariant) RaiseVariantError(VariantErrorKind::InvalidOperation);
        return elements_[FlatIndex(indices)];
    }

    // New high bound of the last dimension: the elements that stay keep their values, new ones
    // start as the element type's zero.
    void RedimLastDimension(std::int32_t highBound);

    // All elements in storage order.
    const std::vector<Variant>& Elements() const { return elements_; }

    bool operator==(const VariantArray&) const = default;

private:
    // One dimension, the scripts' usual array, is indexed inline.
    std::size_t FlatIndex(std::span<const std::int32_t> indices) const {
        if (indices.size() == 1 && bounds_.size() == 1) {
            const VarArrayBound& bound = bounds_.front();
            if (indices[0] < bound.LowBound || indices[0] > bound.HighBound) {
                RaiseVariantError(VariantErrorKind::ArrayBounds);
            }
            return static_cast<std::size_t>(std::int64_t{indices[0]} - bound.LowBound);
        }
        return FlatIndexOfDimensions(indices);
    }
    std::size_t FlatIndexOfDimensions(std::span<const std::int32_t> indices) const;
    std::size_t ElementsPerLastIndex() const;

    TVarType elementType_;
    std::vector<VarArrayBound> bounds_;
    std::vector<Variant> elements_;
};

// The zero value of an element type: 0, "" (varString or varOleStr), False, an empty object
// reference; Empty for varVariant.
Variant VarArrayZeroElement(TVarType elementType);

// A new array Variant (varArray | elementType). The flat form takes low and high bound pairs,
// as VarArrayCreate({0, 9, 1, 3}, varVariant) for 0..9 × 1..3; an odd count fails like a bad
// bound.
Variant VarArrayCreate(std::span<const VarArrayBound> bounds, TVarType elementType);
Variant VarArrayCreate(std::initializer_list<std::int32_t> boundPairs, TVarType elementType);
// A one-dimensional array of Variants with bounds 0 .. n - 1 holding copies of values.
Variant VarArrayOf(std::span<const Variant> values);
Variant VarArrayOf(std::initializer_list<Variant> values);

// The array routines look through a by-reference Variant to the array. The queries raise
// "Variant is not an array" for a value that is none, except VarArrayDimCount, which gives 0.
int VarArrayDimCount(const Variant& value);
std::int32_t VarArrayLowBound(const Variant& value, int dim);
std::int32_t VarArrayHighBound(const Variant& value, int dim);
Variant VarArrayGet(const Variant& value, std::span<const std::int32_t> indices);
Variant VarArrayGet(const Variant& value, std::initializer_list<std::int32_t> indices);
void VarArrayPut(Variant& value, const Variant& element, std::span<const std::int32_t> indices,
                 const FormatSettings& fs = CurrentFormatSettings());
void VarArrayPut(Variant& value, const Variant& element,
                 std::initializer_list<std::int32_t> indices,
                 const FormatSettings& fs = CurrentFormatSettings());
Variant& VarArrayElementRef(Variant& value, std::span<const std::int32_t> indices);
// Changes the high bound of the last dimension (see VariantArray::RedimLastDimension).
void VarArrayRedim(Variant& value, std::int32_t highBound);

}  // namespace koralind::platform
