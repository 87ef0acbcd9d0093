// Key ranges of filter conditions: which index answers a condition, and the keys between which
// its records lie.

#include "engine/cursor/filter_keys.h"

#include <algorithm>
#include <cstring>
#include <span>
#include <vector>

#include "engine/expr/constant_list.h"
#include "engine/expr/expression_types.h"
#include "engine/format/field_types.h"
#include "engine/format/key_encoding.h"
#include "engine/format/record_layout.h"
#include "engine/lang/language_support.h"
#include "engine/table/data_table.h"
#include "platform/utf8.h"

namespace koralind::engine {
namespace {

// The column a node reads, directly or through UPPER (which asks for a case-insensitive index).
const TExpToken* IndexedColumn(const TExpToken* node, bool& upper) {
    upper = false;
    if (node == nullptr) return nullptr;
    if (node->Kind == ekFunction && node->Operator == opUpper) {
        upper = true;
        node = node->First;
    }
    if (node == nullptr || node->Kind != ekColumn || node->FieldNumber < 1) return nullptr;
    return node;
}

// A prefix test is answered by the keys whose first bytes, as many as the prefix has, compare
// equal to it. In a collated language a key cut inside a character reads as another text, so
// the cut keys leave the index's order and a descent misses them; and a prefix that is no UTF-8
// text matches by its bytes (CompareStringsByLanguage), which keys in upper case do not keep.
// The records are read for both, so that every path gives the same ones.
bool PrefixNeedsRecords(const TExpToken* prefix, std::uint16_t language) {
    if (language != 0) return true;
    return prefix != nullptr && prefix->Kind == ekConstant && prefix->Type == fldString &&
           !prefix->IsNull && !platform::IsUtf8Text(prefix->String());
}

bool IsNullTest(const TExpToken& constant, std::uint8_t op) {
    return constant.IsNull && (op == opEqual || op == opNotEqual);
}

}  // namespace

TFilterKeys::TFilterKeys(TDataTable& table, TIndexKeyCache& indexKeys)
    : table_(table), indexKeys_(indexKeys) {}

// A NULL constant stands for keys only where the evaluator's rule for it is equality: "=" and
// "<>" (IS NULL, IS NOT NULL) and the items of IN. Ordering comparisons and BETWEEN compare a
// NULL constant's zero bytes, which no key range expresses.
std::optional<TKeyedCondition> TFilterKeys::Keyed(const TExpToken& node) const {
    TKeyedCondition condition;
    std::vector<const TExpToken*> constants;
    bool nullAllowed = false;
    if (node.Kind == ekBinary && IsComparisonOperator(node.Operator)) {
        constants.push_back(node.Second);
        nullAllowed = node.Operator == opEqual || node.Operator == opNotEqual;
        condition.Bounds[0] = node.Second;
    } else if (node.Kind == ekStringComparison) {
        if (node.PrefixLength > 0 &&
            PrefixNeedsRecords(node.Second, indexKeys_.Language().LanguageId))
            return std::nullopt;
        constants.push_back(node.Second);
        nullAllowed = true;
        condition.Bounds[0] = node.Second;
        condition.CaseInsensitive = node.CaseInsensitive;
    } else if (node.Kind == ekPredicate && (node.Operator == opIn || node.Operator == opNotIn)) {
        for (const TExpToken* item = node.Second; item != nullptr; item = item->Second)
            constants.push_back(item);
        if (constants.empty() && (node.Constants == nullptr || node.Constants->Count() == 0))
            return std::nullopt;
        nullAllowed = true;
    } else if (node.Kind == ekPredicate &&
               (node.Operator == opBetween || node.Operator == opNotBetween)) {
        if (node.Second == nullptr) return std::nullopt;
        condition.Bounds = {node.Second, node.Second->Second};
        constants.assign(condition.Bounds.begin(), condition.Bounds.end());
    } else {
        return std::nullopt;
    }
    bool upper = false;
    condition.Value = IndexedColumn(node.First, upper);
    if (condition.Value == nullptr) return std::nullopt;
    if (upper) condition.CaseInsensitive = true;
    condition.Index = FindIndex(static_cast<std::uint16_t>(condition.Value->FieldNumber),
                                condition.CaseInsensitive);
    if (!condition.Index) return std::nullopt;
    for (const TExpToken* constant : constants) {
        if (constant == nullptr || constant->Kind != ekConstant) return std::nullopt;
        if (constant->IsNull ? !nullAllowed
                             : !KeyableValue(*condition.Index, constant->Type, constant->Scale,
                                             constant->String(), upper))
            return std::nullopt;
    }
    if (node.Constants != nullptr && !KeyableConstants(*condition.Index, *node.Constants, upper))
        return std::nullopt;
    return condition;
}

// An index whose first field runs against the index's own direction (language 0 stores it
// inverted) would need its ranges mirrored: such an index is not used.
std::optional<TFilterIndex> TFilterKeys::FindIndex(std::uint16_t fieldNumber,
                                                   bool caseInsensitive) const {
    TIndexFile& file = table_.IndexFile();
    const TDataFile& data = table_.DataFile();
    if (fieldNumber < 1 || fieldNumber > data.FieldCount()) return std::nullopt;
    const TFieldDescriptor& field = data.GetFieldDescriptor(fieldNumber);
    for (int index = table_.HasPrimaryIndex() ? kPrimaryIndex : 1; index <= file.SecondaryCount();
         ++index) {
        const TIndexKeyCache::TKeyPtr& key = indexKeys_.Get(index);
        const TIndexDescriptor& descriptor = key->Descriptor();
        if (descriptor.FieldCount < 1 || descriptor.FieldNumbers[0] != fieldNumber) continue;
        if (field.FieldType == fldString && descriptor.CaseInsensitive != caseInsensitive) continue;
        if (descriptor.FieldDescending[0] && !descriptor.Descending) continue;
        return TFilterIndex{index, key, field};
    }
    return std::nullopt;
}

// A key stands for a constant only when the constant has the field's own type: a constant that
// preparation left in another type (5.5 against an integer) compares by its own value. A text
// longer than the field would be cut by the key, and UPPER(c) never equals a text that has
// lower-case letters, whatever a case-insensitive key says.
bool TFilterKeys::KeyableValue(const TFilterIndex& index, std::uint8_t type, std::uint8_t scale,
                               std::string_view text, bool upper) const {
    const TFieldDescriptor& field = index.Field;
    if (type != field.FieldType) return false;
    switch (field.FieldType) {
        case fldString: {
            if (text.size() > field.Size) return false;
            const TKeyLanguage& language = indexKeys_.Language();
            return !upper ||
                   UpperCaseByLanguage(language.LanguageId, language.SortId, text) == text;
        }
        case fldBCD:
            return scale == field.Decimals;
        case fldDate:
        case fldBoolean:
        case fldSmallInt:
        case fldInteger:
        case fldFloat:
        case fldTime:
        case fldTimestamp:
        case fldWord:
            return true;
        default:
            return false;
    }
}

// An item written with a sign is a constant only once preparation has applied the sign.
bool TFilterKeys::KeyableConstants(const TFilterIndex& index, const TConstantList& constants,
                                   bool upper) const {
    for (std::size_t i = 0; i < constants.Count(); ++i) {
        if (constants.Sign(i) != opNone) return false;
        if (!constants.IsNull(i) &&
            !KeyableValue(index, constants.Type(i), constants.Scale(i), constants.String(i), upper))
            return false;
    }
    return true;
}

void TFilterKeys::EncodeConstant(const TFilterIndex& index, const TExpToken& constant,
                                 std::uint8_t* key) const {
    const TFieldDescriptor& field = index.Field;
    if (constant.IsNull) {
        key[0] = kNullFlag;
        return;
    }
    // A key holds the stored value and its null byte, so the value fits in a key's length: the
    // thousands of values of an IN list are encoded without a heap block each.
    std::array<std::uint8_t, kMaxKeyLength> stored{};
    const std::span<std::uint8_t> value(stored.data(), field.StoredSize);
    const auto available = static_cast<std::size_t>(std::max(constant.Capacity(), 0));
    std::memcpy(value.data(), constant.Data(), std::min(available, value.size()));
    if (field.FieldType == fldString && !value.empty()) value.back() = 0;
    key[0] = kValueFlag;
    const TKeyLanguage& language = indexKeys_.Language();
    ValueToKey(field, value, {key, field.StoredSize + 1u}, language.SortId, language.LanguageId,
               false, index.Key->Descriptor().CaseInsensitive);
}

void TFilterKeys::ExtremeKey(const TFilterIndex& index, std::uint8_t* key, bool high) const {
    key[0] = kValueFlag;
    index.Key->Pad(key, 1, high);
}

std::uint8_t TFilterKeys::Covering(const TFilterIndex& index, std::uint8_t op) const {
    if (indexKeys_.Language().LanguageId == 0 || index.Field.FieldType != fldString) return op;
    if (op == opGreater) return opGreaterEqual;
    if (op == opLess) return opLessEqual;
    return op;
}

// The constant's key is built with its null byte already set, before it is moved by one, so
// that "> the greatest value" stays empty instead of wrapping into the NULL keys.
TFilterKeyRange TFilterKeys::Range(const TFilterIndex& index, std::uint8_t op,
                                   const TExpToken& constant, const TExpToken* high,
                                   std::int32_t prefixLength) const {
    const TFieldDescriptor& field = index.Field;
    const int part = field.StoredSize + 1;
    // A string's last stored byte is always its terminator.
    const int width = field.FieldType == fldString ? field.StoredSize : part;
    TFilterKeyRange range;
    std::uint8_t* start = range.Start.data();
    std::uint8_t* end = range.End.data();
    switch (op) {
        case opGreater:
            EncodeConstant(index, constant, start);
            IncreaseKey(start, width);
            ExtremeKey(index, end, true);
            break;
        case opLess:
            EncodeConstant(index, constant, end);
            DecreaseKey(end, width);
            ExtremeKey(index, start, false);
            break;
        case opGreaterEqual:
            EncodeConstant(index, constant, start);
            ExtremeKey(index, end, true);
            break;
        case opLessEqual:
            EncodeConstant(index, constant, end);
            ExtremeKey(index, start, false);
            break;
        case opBetween:
            EncodeConstant(index, constant, start);
            EncodeConstant(index, *high, end);
            break;
        default:
            EncodeConstant(index, constant, start);
            break;
    }
    if (IsNullTest(constant, op)) {
        if (op == opNotEqual) start[0] = kValueFlag;
        range.Compared = 1;
    } else {
        range.Compared = prefixLength > 0 ? std::min(prefixLength + 1, part) : part;
    }
    const bool descending = index.Key->Descriptor().Descending;
    if (op == opEqual || op == opNotEqual) {
        range.End = range.Start;
    } else if (descending) {
        std::swap(range.Start, range.End);
    }
    index.Key->Pad(start, range.Compared, descending);
    index.Key->Pad(end, range.Compared, !descending);
    return range;
}

int TFilterKeys::EqualKey(const TFilterIndex& index, const TExpToken& constant,
                          std::uint8_t* key) const {
    EncodeConstant(index, constant, key);
    return constant.IsNull ? 1 : index.Field.StoredSize + 1;
}

TFilterKeyRange TFilterKeys::NullRange(const TFilterIndex& index) const {
    TFilterKeyRange range;
    range.Compared = 1;
    range.Start[0] = range.End[0] = kNullFlag;
    const bool descending = index.Key->Descriptor().Descending;
    index.Key->Pad(range.Start.data(), 1, descending);
    index.Key->Pad(range.End.data(), 1, !descending);
    return range;
}

bool TFilterKeys::IncreaseKey(std::uint8_t* key, int n) {
    int at = n - 1;
    while (at >= 0 && key[at] == 0xFF) --at;
    if (at < 0) return false;
    ++key[at];
    std::fill(key + at + 1, key + n, std::uint8_t{0x00});
    return true;
}

bool TFilterKeys::DecreaseKey(std::uint8_t* key, int n) {
    int at = n - 1;
    while (at >= 0 && key[at] == 0x00) --at;
    if (at < 0) return false;
    --key[at];
    std::fill(key + at + 1, key + n, std::uint8_t{0xFF});
    return true;
}

}  // namespace koralind::engine
