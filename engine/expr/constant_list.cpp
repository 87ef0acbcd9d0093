/*
 * Keeps the constants of an IN list as small items plus one string of texts, and tells whether a
 * value equals one of them. Index sorts keys for one type of value; Contains then searches them
 * when the value's kind matches, and otherwise evaluates "=" item by item. Changes to items go
 * through OwnStore, which first separates a list from its copies. The sorted keys belong to each
 * list and don't follow later changes, so Index has to run after the last Add or Replace.
 */
#include "engine/expr/constant_list.h"

#include <algorithm>
#include <cstring>

#include "engine/expr/exp_token.h"
#include "engine/expr/exp_token_stack.h"
#include "engine/expr/expression_evaluator.h"
#include "engine/expr/expression_types.h"
#include "engine/format/field_types.h"
#include "engine/lang/language_support.h"

namespace koralind::engine {

namespace {

// A string item keeps its value in the list's text: where it starts and how long it is.
std::int64_t StringPlace(std::uint32_t at, std::uint32_t length) {
    // The start goes in the high half and the length in the low half: start 5 and length 3 give
    // 0x0000000500000003. An offset, unlike a pointer, stays right when the text string
    // reallocates or the store is copied.
    return static_cast<std::int64_t>((std::uint64_t{at} << 32) | length);
}

std::uint32_t PlaceStart(std::int64_t place) {
    return static_cast<std::uint32_t>(static_cast<std::uint64_t>(place) >> 32);
}

std::uint32_t PlaceLength(std::int64_t place) {
    return static_cast<std::uint32_t>(static_cast<std::uint64_t>(place) & 0xFFFF'FFFFu);
}

template <class T>
T FixedAs(std::int64_t fixed) {
    // Takes the lowest bytes of the number, which works because the values are kept in
    // little-endian order.
    T value{};
    std::memcpy(&value, &fixed, sizeof(T));
    return value;
}

}  // namespace

TConstantList::TStore& TConstantList::OwnStore() {
    // Copies the store only while another list shares it. A reference taken from store_ before
    // this call may belong to the other list afterwards, so writers use the returned one.
    if (store_.use_count() > 1) store_ = std::make_shared<TStore>(*store_);
    return *store_;
}

std::uint32_t TConstantList::AddText(std::string_view text) {
    std::string& texts = OwnStore().Text;
    const auto at = static_cast<std::uint32_t>(texts.size());
    texts.append(text);
    return at;
}

void TConstantList::Add(const TExpToken& constant, std::uint8_t sign) {
    TItem item;
    item.TextLength = static_cast<std::uint32_t>(constant.Text.size());
    // The text must be placed before TakeValue runs, since a string that equals its text reuses
    // TextAt as its value's start.
    item.TextAt = AddText(constant.Text);
    item.Sign = sign;
    // A string's text is its value, but for a character code (#65): it is kept once.
    TakeValue(item, constant, constant.Type == fldString && constant.String() == constant.Text);
    OwnStore().Items.push_back(item);
}

void TConstantList::Reserve(std::size_t items, std::size_t textBytes) {
    TStore& store = OwnStore();
    store.Items.reserve(items);
    store.Text.reserve(textBytes);
}

void TConstantList::AddInteger(std::string_view digits, std::int32_t value) {
    TItem item;
    item.TextLength = static_cast<std::uint32_t>(digits.size());
    item.TextAt = AddText(digits);
    item.Type = fldInteger;
    item.Size = sizeof value;
    // Only four of the eight bytes are written; the rest keep the zeros of the initializer.
    // SameItems compares the full eight, so they must not be left undefined.
    std::memcpy(&item.Fixed, &value, sizeof value);
    OwnStore().Items.push_back(item);
}

void TConstantList::Replace(std::size_t index, const TExpToken& constant) {
    // The reference survives TakeValue: the store is already this list's own, so AddText doesn't
    // copy it again, and appending text leaves the item vector in place. An old string value stays
    // in the texts unused.
    TItem& item = OwnStore().Items[index];
    item.Sign = opNone;
    TakeValue(item, constant, false);
}

void TConstantList::TakeValue(TItem& item, const TExpToken& constant, bool valueIsText) {
    item.Size = constant.Size;
    item.Type = constant.Type;
    item.Subtype = constant.Subtype;
    item.Scale = constant.Scale;
    item.IsNull = constant.IsNull;
    if (constant.Type == fldString) {
        const std::string_view value = constant.String();
        // A replaced string gets new text of its own, because overwriting TextAt would change how
        // messages name the item.
        const std::uint32_t at = valueIsText ? item.TextAt : AddText(value);
        item.Fixed = StringPlace(at, static_cast<std::uint32_t>(value.size()));
    } else {
        // Eight bytes are read whatever the type, so a smaller value lies in the low bytes, where
        // FixedAs finds it.
        item.Fixed = constant.Read<std::int64_t>();
    }
    // Lets Contains answer a NULL value without a scan. Nothing sets the flag back, so a NULL item
    // must not be replaced by a value.
    if (item.IsNull) OwnStore().HasNull = true;
}

void TConstantList::Load(std::size_t index, TExpToken& node) const {
    const TItem& item = store_->Items[index];
    node.Kind = ekConstant;
    node.Operator = opNone;
    node.Text.assign(store_->Text, item.TextAt, item.TextLength);
    node.Type = item.Type;
    node.Subtype = item.Subtype;
    node.Scale = item.Scale;
    node.IsNull = item.IsNull;
    // Clears what the node held before, so that a short value isn't followed by bytes of an
    // earlier one.
    node.ClearValue();
    if (item.Type == fldString) {
        node.SetString(String(index));
    } else {
        node.Write<std::int64_t>(item.Fixed);
    }
    // Size comes last because SetString sets it to the string's length plus one, while the item's
    // recorded size has to win.
    node.Size = item.Size;
}

std::string_view TConstantList::String(std::size_t index) const {
    const TItem& item = store_->Items[index];
    // For other types Fixed is the value itself and would be misread as a start and a length.
    if (item.Type != fldString) return {};
    return std::string_view(store_->Text).substr(PlaceStart(item.Fixed), PlaceLength(item.Fixed));
}

std::string_view TConstantList::Text(std::size_t index) const {
    const TItem& item = store_->Items[index];
    if (item.Sign == opNegate) return "-";
    if (item.Sign == opPlusSign) return "+";
    return std::string_view(store_->Text).substr(item.TextAt, item.TextLength);
}

// The kinds whose equality is the equality of one number per value (CompareValues): integers
// and floats meet as doubles, which hold every 32-bit integer; dates and timestamps as
// milliseconds. A BCD value compares exactly, not as a double, and goes one by one.
TConstantList::TKeyKind TConstantList::KeyKindOf(std::uint8_t type) {
    switch (type) {
        case fldSmallInt:
        case fldInteger:
        case fldWord:
        case fldFloat:
            return TKeyKind::Number;
        case fldDate:
        case fldTimestamp:
            return TKeyKind::Moment;
        case fldTime:
            return TKeyKind::Time;
        case fldBoolean:
            return TKeyKind::Boolean;
        case fldString:
        case fldBlob:
            return TKeyKind::Text;
        default:
            return TKeyKind::None;
    }
}

double TConstantList::NumberKey(const TItem& item) const {
    switch (item.Type) {
        case fldSmallInt:
            return FixedAs<std::int16_t>(item.Fixed);
        case fldWord:
            return FixedAs<std::uint16_t>(item.Fixed);
        case fldBoolean:
            // Any nonzero boolean becomes 1, so two different stored forms of true give the same
            // key.
            return FixedAs<std::int16_t>(item.Fixed) != 0 ? 1 : 0;
        case fldInteger:
        case fldTime:
            return FixedAs<std::int32_t>(item.Fixed);
        case fldDate:
            // Days become milliseconds so that a date can match a timestamp: day 2 gives
            // 172,800,000, the key of a timestamp at that day's midnight.
            return static_cast<double>(FixedAs<std::int32_t>(item.Fixed)) * kMillisecondsPerDay;
        default:
            return FixedAs<double>(item.Fixed);
    }
}

int TConstantList::CompareText(std::string_view value, std::uint32_t item) const {
    // Negative when value sorts before the item. It uses the stored language and sort, so Index
    // sets both before sorting, and Contains searches the texts only when it is asked for the same
    // pair.
    return CompareStringsByLanguage(language_, sort_, value, false, 0, String(item));
}

void TConstantList::Index(std::uint8_t type, std::uint16_t language, std::uint16_t sort) {
    keyKind_ = KeyKindOf(type);
    language_ = language;
    sort_ = sort;
    numbers_.clear();
    texts_.clear();
    others_.clear();
    if (keyKind_ == TKeyKind::None) return;
    for (std::uint32_t i = 0; i < Count(); ++i) {
        const TItem& item = store_->Items[i];
        // NULL items stay out of the index; HasNull answers for them.
        if (item.IsNull) continue;
        // A signed item needs its sign evaluated first, and a blob item has no text that String
        // could return, so both are left to Holds. With (30, -5, 10) indexed for integers and the
        // sign still separate, numbers_ becomes {10, 30} and others_ holds index 1.
        const bool keyed =
            item.Sign == opNone && item.Type != fldBlob && KeyKindOf(item.Type) == keyKind_;
        if (!keyed) {
            others_.push_back(i);
        } else if (keyKind_ == TKeyKind::Text) {
            texts_.push_back(i);
        } else {
            numbers_.push_back(NumberKey(item));
        }
    }
    // Ids often arrive in ascending order, and one linear pass then saves the sort.
    if (!std::is_sorted(numbers_.begin(), numbers_.end()))
        std::sort(numbers_.begin(), numbers_.end());
    std::stable_sort(texts_.begin(), texts_.end(), [this](std::uint32_t a, std::uint32_t b) {
        return CompareText(String(a), b) < 0;
    });
}

bool TConstantList::Holds(const TExpToken& value, std::size_t item, std::uint16_t language,
                          std::uint16_t sort) const {
    ExpTokenPtr constant = NewExpToken();
    Load(item, *constant);
    ExpTokenPtr outcome = NewExpToken();
    outcome->Type = fldBoolean;
    if (Sign(item) == opNone) {
        EvaluateBinary(opEqual, value, *constant, language, sort, *outcome);
    } else {
        // The sign is applied into a second node, so the operand isn't overwritten while it is
        // being read.
        ExpTokenPtr withSign = NewExpToken();
        withSign->Assign(*constant);
        EvaluateUnary(Sign(item), *constant, *withSign);
        EvaluateBinary(opEqual, value, *withSign, language, sort, *outcome);
    }
    // An operator's NULL result holds zero bytes, so an unknown comparison reads as no match.
    return outcome->Read<std::int16_t>() != 0;
}

bool TConstantList::Contains(const TExpToken& value, std::uint16_t language,
                             std::uint16_t sort) const {
    if (value.IsNull) return store_->HasNull;
    const TKeyKind kind = KeyKindOf(value.Type);
    // Without a call to Index, keyKind_ is None and this is false, so an unindexed list still
    // answers correctly, only more slowly.
    const bool indexed = kind != TKeyKind::None && kind == keyKind_ &&
                         (kind != TKeyKind::Text || (language == language_ && sort == sort_));
    if (!indexed) {
        for (std::size_t i = 0; i < Count(); ++i) {
            if (!store_->Items[i].IsNull && Holds(value, i, language, sort)) return true;
        }
        return false;
    }
    if (kind == TKeyKind::Text) {
        const std::string_view text = value.String();
        // CompareText takes the value first, so a positive result means that the item sorts before
        // it. The search stops at the first item not before the value, which still has to be
        // tested for equality.
        const auto found = std::lower_bound(
            texts_.begin(), texts_.end(), text,
            [this](std::uint32_t item, std::string_view v) { return CompareText(v, item) > 0; });
        if (found != texts_.end() && CompareText(text, *found) == 0) return true;
    } else {
        // Wrapping the value as an item sends it through the same conversion as the keys: a
        // smallint 7 and a float 7.0 both become 7.0 and meet.
        TItem key;
        key.Type = value.Type;
        key.Fixed = value.Read<std::int64_t>();
        const double number = NumberKey(key);
        const auto found = std::lower_bound(numbers_.begin(), numbers_.end(), number);
        if (found != numbers_.end() && *found == number) return true;
    }
    // A miss among the sorted keys isn't final: items of another kind, such as a BCD beside an
    // integer value, can still be equal.
    return std::any_of(others_.begin(), others_.end(),
                       [&](std::uint32_t i) { return Holds(value, i, language, sort); });
}

bool TConstantList::SameItems(const TConstantList& other) const {
    if (Count() != other.Count()) return false;
    for (std::size_t i = 0; i < Count(); ++i) {
        const TItem& a = store_->Items[i];
        const TItem& b = other.store_->Items[i];
        if (a.Type != b.Type || a.Subtype != b.Subtype || a.Size != b.Size || a.Scale != b.Scale ||
            a.Sign != b.Sign || a.IsNull != b.IsNull)
            return false;
        // Strings are compared by content because their places depend on what each list stored
        // before them. The written text is ignored, so #65 equals 'A' when the other fields agree.
        if (a.Type == fldString ? String(i) != other.String(i) : a.Fixed != b.Fixed) return false;
    }
    return true;
}

}  // namespace koralind::engine
