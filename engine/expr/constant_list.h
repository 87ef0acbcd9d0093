#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace koralind::engine {

class TExpToken;

// The items of an IN list that are all constants, held as values in the list's node rather than
// as one node each. After a search the program filters "itemid in (...)" with every id found:
// a node per id made parsing, checking, copying and freeing the filter cost hundreds of
// milliseconds, and the pool kept the nodes for good.
//
// A list is built by the parser, changed only by the checker (a string meeting a date becomes
// one) and by preparation (each value takes the compared type), each on a list of its own; from
// then on it is shared, unchanged, by every copy of its node (TExpToken::Constants).
class TConstantList {
public:
    std::size_t Count() const { return store_->Items.size(); }
    // Room for items whose texts take textBytes, so that a long list does not grow step by step.
    void Reserve(std::size_t items, std::size_t textBytes);

    // Appends constant, as the parser made it; sign is opNegate or opPlusSign for a sign
    // written before a number, opNone otherwise.
    void Add(const TExpToken& constant, std::uint8_t sign);
    // Appends the integer constant written as digits, with no sign: what Add makes of the node
    // the parser would read from them.
    void AddInteger(std::string_view digits, std::int32_t value);
    // Makes item the value of constant, with no sign; its text stays. A NULL item stays NULL:
    // neither the checker nor preparation gives a NULL a value.
    void Replace(std::size_t item, const TExpToken& constant);

    // Makes node a constant holding item as written, without its sign: the node the parser
    // would have made for it.
    void Load(std::size_t item, TExpToken& node) const;
    // The sign written before the item (opNone for none): the constant then comes after it.
    std::uint8_t Sign(std::size_t item) const { return store_->Items[item].Sign; }
    std::uint8_t Type(std::size_t item) const { return store_->Items[item].Type; }
    std::uint8_t Subtype(std::size_t item) const { return store_->Items[item].Subtype; }
    std::uint8_t Scale(std::size_t item) const { return store_->Items[item].Scale; }
    bool IsNull(std::size_t item) const { return store_->Items[item].IsNull; }
    // A string item's value.
    std::string_view String(std::size_t item) const;
    // The item's text as messages name it: a signed number by its sign, as its node was named.
    std::string_view Text(std::size_t item) const;

    // Sorts the items a value of type compares with, so that Contains finds them by binary
    // search; strings are sorted under language and sort. Items of other types, and the search
    // under another language, are compared one by one.
    void Index(std::uint8_t type, std::uint16_t language, std::uint16_t sort);
    // Whether value equals an item under "=": a NULL value equals a NULL item only.
    bool Contains(const TExpToken& value, std::uint16_t language, std::uint16_t sort) const;

    // Equal items, compared as SameExpToken compares constants.
    bool SameItems(const TConstantList& other) const;

private:
    struct TItem {
        std::int64_t Fixed = 0;  // the first 8 bytes of the value; a string's place in the texts
        std::uint32_t TextAt = 0;
        std::uint32_t TextLength = 0;
        std::int32_t Size = 0;
        std::uint8_t Type = 0;
        std::uint8_t Subtype = 0;
        std::uint8_t Scale = 0;
        std::uint8_t Sign = 0;
        bool IsNull = false;
    };
    // How the sorted items compare with a value.
    enum class TKeyKind : std::uint8_t { None, Number, Moment, Time, Boolean, Text };

    static TKeyKind KeyKindOf(std::uint8_t type);
    double NumberKey(const TItem& item) const;
    int CompareText(std::string_view value, std::uint32_t item) const;
    bool Holds(const TExpToken& value, std::size_t item, std::uint16_t language,
               std::uint16_t sort) const;
    std::uint32_t AddText(std::string_view text);
    // The constant's type and value into item; a string value is appended to the texts unless
    // valueIsText, when it is the item's own text.
    void TakeValue(TItem& item, const TExpToken& constant, bool valueIsText);

    // The items and their texts, shared by the copies of a list until one of them changes an
    // item: preparing a filter copies its list of found ids, which mostly stays as it was, and
    // the copy of 100,000 items cost more than all the rest of the preparation.
    struct TStore {
        std::vector<TItem> Items;
        std::string Text;  // the items' texts and string values, one after the other
        bool HasNull = false;
    };
    // The store, made this list's own first if another list shares it.
    TStore& OwnStore();

    std::shared_ptr<TStore> store_ = std::make_shared<TStore>();
    // Index's result: the keys of the sorted items (numbers) or the items in order (strings),
    // and the items a value of the key kind is compared with one by one.
    TKeyKind keyKind_ = TKeyKind::None;
    std::uint16_t language_ = 0;
    std::uint16_t sort_ = 0;
    std::vector<double> numbers_;
    std::vector<std::uint32_t> texts_;
    std::vector<std::uint32_t> others_;
};

}  // namespace koralind::engine
