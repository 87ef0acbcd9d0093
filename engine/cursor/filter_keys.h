#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string_view>

#include "engine/cursor/index_key_cache.h"
#include "engine/expr/exp_token.h"
#include "engine/format/field_descriptor.h"
#include "engine/format/index_format.h"
#include "engine/table/filter_key_bound.h"

namespace koralind::engine {

class TConstantList;
class TDataTable;

// The index that answers a condition on a column: the first index in number order whose first
// field is the column (and, for a string column, whose case-insensitivity is the one asked).
struct TFilterIndex {
    int Index = 0;
    TIndexKeyCache::TKeyPtr Key;
    TFieldDescriptor Field;  // the index's first field
};

// A condition node in the form an index can answer: a column (or UPPER of one) against
// constants. Value is the column operand; Bounds the right operand or the two BETWEEN bounds.
struct TKeyedCondition {
    const TExpToken* Value = nullptr;
    bool CaseInsensitive = false;
    std::array<const TExpToken*, 2> Bounds{};  // comparison: [0]; BETWEEN: low, high
    std::optional<TFilterIndex> Index;
};

// Builds the key ranges that turn a condition node into index leaves. The constants are encoded
// with the column's descriptor, the table's language and the index's case-insensitivity, as
// the keys of records are; the indexes' key objects come from the cursor's cache.
class TFilterKeys {
public:
    TFilterKeys(TDataTable& table, TIndexKeyCache& indexKeys);

    // The keyed form of node, when the table has an index for it and every constant is one the
    // keys can stand for; nullopt otherwise (the node is then evaluated record by record).
    std::optional<TKeyedCondition> Keyed(const TExpToken& node) const;

    // The range of op ("=", "<>", ">", "<", ">=", "<=", or BETWEEN with high) against
    // constant. "=" and "<>" with a NULL constant are IS NULL and IS NOT NULL. prefixLength:
    // the leading bytes a string comparison compares (0: all). Collated text has no byte-wise
    // neighbour of a value: there ">" and "<" cannot be ranges of their own (see Covering).
    TFilterKeyRange Range(const TFilterIndex& index, std::uint8_t op, const TExpToken& constant,
                          const TExpToken* high, std::int32_t prefixLength) const;
    // The leading bytes of the keys equal to constant (a NULL: IS NULL) written to key, the
    // start and end of its "=" range up to where Range pads them; returns how many it compares.
    int EqualKey(const TFilterIndex& index, const TExpToken& constant, std::uint8_t* key) const;
    // The operator whose range holds every key op lets through: ">=" for ">" and "<=" for "<"
    // on collated text, whose keys equal to the constant must then be taken out; op otherwise.
    std::uint8_t Covering(const TFilterIndex& index, std::uint8_t op) const;
    // The keys whose first field is NULL.
    TFilterKeyRange NullRange(const TFilterIndex& index) const;

    // Add or subtract 1 over the first n bytes taken as one big-endian number; false (and the
    // key unchanged) when it is already all 0xFF or all 0x00.
    static bool IncreaseKey(std::uint8_t* key, int n);
    static bool DecreaseKey(std::uint8_t* key, int n);

private:
    std::optional<TFilterIndex> FindIndex(std::uint16_t fieldNumber, bool caseInsensitive) const;
    bool KeyableValue(const TFilterIndex& index, std::uint8_t type, std::uint8_t scale,
                      std::string_view text, bool upper) const;
    bool KeyableConstants(const TFilterIndex& index, const TConstantList& constants,
                          bool upper) const;
    void EncodeConstant(const TFilterIndex& index, const TExpToken& constant,
                        std::uint8_t* key) const;
    // The lowest or highest non-NULL key.
    void ExtremeKey(const TFilterIndex& index, std::uint8_t* key, bool high) const;

    TDataTable& table_;
    TIndexKeyCache& indexKeys_;
};

}  // namespace koralind::engine
