/*
 * Keeps a script's key and item pairs in a list that holds the order of adding, beside a hash
 * index that finds an entry by a text form of its key. Script calls arrive in Call, which checks
 * the argument count; members that take a key go through LookupKey, where key equality is decided.
 * The list and the index must change together: the index stores list iterators, which stay valid
 * while other entries come and go but not once their own entry is erased.
 */
#include "script/vbscript/vbs_dictionary.h"

#include <cstdio>
#include <functional>
#include <list>
#include <memory>
#include <string>
#include <unordered_map>

#include "platform/utf8.h"
#include "platform/variant_array.h"
#include "platform/variant_convert.h"
#include "script/vbscript/vbs_native_object.h"
#include "script/vbscript/vbs_run_errors.h"
#include "script/vbscript/vbs_script_objects.h"
#include "script/vbscript/vbs_text.h"

namespace koralind::script::vbscript {

namespace {

using platform::Variant;

// The values follow the order of the names the constructor hands to NativeObject, from Item at 0
// to Key at 9, so a new member has to be added at the same place in both.
enum DictionaryMember : DispId {
    kItem = 0,
    kAdd,
    kExists,
    kKeys,
    kItems,
    kRemove,
    kRemoveAll,
    kCount,
    kCompareMode,
    kKey,
};

constexpr std::int32_t kBinaryCompare = 0;
constexpr std::int32_t kTextCompare = 1;

class Dictionary final : public NativeObject, public ValueHolder {
public:
    Dictionary()
        : NativeObject({"Item", "Add", "Exists", "Keys", "Items", "Remove", "RemoveAll", "Count",
                        "CompareMode", "Key"}) {}

    // Item is the default member but needs a key, so without arguments there is no value to give.
    bool GetDefaultValue(Variant&) override { return false; }

    void ForEachValue(const std::function<void(const Variant&)>& visit) const override {
        for (const Entry& entry : entries_) {
            visit(entry.key);
            visit(entry.item);
        }
    }

    // Moves the keys and items out and leaves the dictionary empty. The index is cleared as well,
    // since its iterators would otherwise outlive their entries.
    void TakeValues(std::vector<Variant>& values) override {
        for (Entry& entry : entries_) {
            values.push_back(std::move(entry.key));
            values.push_back(std::move(entry.item));
        }
        index_.clear();
        entries_.clear();
    }

protected:
    Variant Call(DispId id, bool put, std::vector<Variant>& args) override {
        switch (id) {
            case kItem:
                RequireArgCount(args, put ? 2 : 1, put ? 2 : 1);
                if (put) {
                    Slot(args[0]) = args[1];
                    return Variant();
                }
                return Slot(args[0]);
            case kAdd:
                RequireArgCount(args, 2, 2);
                // Insert does not check for duplicates: emplace would keep the old index entry
                // while the list gained a second one that no lookup could reach.
                if (Find(args[0]) != entries_.end()) RaiseRuntime(kErrKeyExists);
                Insert(args[0], args[1]);
                return Variant();
            case kExists:
                RequireArgCount(args, 1, 1);
                return Variant(Find(args[0]) != entries_.end());
            case kKeys:
            case kItems:
            // For Each gets the same array as Keys. It is built from the entries as they are now,
            // so adding or removing entries inside the loop does not disturb the walk.
            case kDispIdNewEnum: {
                RequireArgCount(args, 0, 0);
                std::vector<Variant> values;
                values.reserve(entries_.size());
                for (const Entry& entry : entries_) {
                    values.push_back(id == kItems ? entry.item : entry.key);
                }
                return platform::VarArrayOf(values);
            }
            case kRemove: {
                RequireArgCount(args, 1, 1);
                const auto found = Existing(args[0]);
                // The index entry goes first, because its lookup key is computed from the list
                // entry that the next line destroys.
                index_.erase(LookupKey(found->key));
                entries_.erase(found);
                return Variant();
            }
            case kRemoveAll:
                RequireArgCount(args, 0, 0);
                index_.clear();
                entries_.clear();
                return Variant();
            case kCount:
                RequireArgCount(args, 0, 0);
                return Variant(static_cast<std::int32_t>(entries_.size()));
            case kCompareMode:
                if (!put) {
                    RequireArgCount(args, 0, 0);
                    return Variant(compareMode_);
                }
                return SetCompareMode(args);
            case kKey:
                // Key can only be assigned, with the old key as the first argument and the new one
                // as the second.
                if (!put) RaiseRuntime(kErrNoSuchMember);
                RequireArgCount(args, 2, 2);
                return Rename(args[0], args[1]);
            default:
                RaiseRuntime(kErrNoSuchMember);
        }
    }

private:
    struct Entry {
        Variant key;
        Variant item;
    };
    using Entries = std::list<Entry>;

    // Keys compare by value: numbers of any type by their value, texts by their characters (or
    // their case-folded characters in text mode), objects by identity.
    std::string LookupKey(const Variant& key) const {
        const Variant& value = platform::GetRefVariant(key);
        if (platform::VarIsArray(value)) RaiseRuntime(kErrTypeMismatch);
        if (platform::VarIsObject(value)) {
            char address[32];
            std::snprintf(address, sizeof address, "o%p",
                          static_cast<const void*>(value.ObjectValue().get()));
            return address;
        }
        if (platform::VarIsStr(value)) {
            const std::string text = value.StringValue();
            if (compareMode_ != kTextCompare) return "s" + text;
            std::string folded = "t";
            // NextCaseFoldedChar moves pos forward itself. The comma after each number keeps
            // neighbours apart: "12" becomes "t49,50,", which no other run of characters can
            // spell.
            for (std::size_t pos = 0; pos < text.size();) {
                folded += std::to_string(platform::NextCaseFoldedChar(text, pos));
                folded += ',';
            }
            return folded;
        }
        // The leading letter separates the kinds, so the number 1 and the text "1" are two keys,
        // "n1" and "s1". Values that are neither numeric nor handled above also carry their type
        // number.
        if (platform::VarIsNumeric(value)) return "n" + VbsText(value);
        return "v" + std::to_string(value.VarType()) + ":" + VbsText(value);
    }

    Entries::iterator Find(const Variant& key) {
        const auto found = index_.find(LookupKey(key));
        return found == index_.end() ? entries_.end() : found->second;
    }

    Entries::iterator Existing(const Variant& key) {
        const auto found = Find(key);
        if (found == entries_.end()) RaiseRuntime(kErrElementNotFound);
        return found;
    }

    // Appends at the end, which keeps the order of adding. Callers run Find on the key first, so
    // an array key has already raised before the list grows.
    Entries::iterator Insert(const Variant& key, const Variant& item) {
        entries_.push_back({key, item});
        const auto added = std::prev(entries_.end());
        index_.emplace(LookupKey(key), added);
        return added;
    }

    // The reference points into the list entry, so it holds until that entry is removed.
    Variant& Slot(const Variant& key) {
        auto found = Find(key);
        if (found == entries_.end()) found = Insert(key, Variant());
        return found->item;
    }

    Variant SetCompareMode(std::vector<Variant>& args) {
        RequireArgCount(args, 1, 1);
        const std::int32_t mode = platform::VarToInteger(PlainValue(args[0]));
        // The index keys were built under the current mode, so a change with entries present would
        // lose them: "1" stored as "s1" would be sought as "t49,".
        if (mode < kBinaryCompare || !entries_.empty()) RaiseRuntime(kErrInvalidCall);
        compareMode_ = mode;
        return Variant();
    }

    // Changes the key in place, so the entry keeps its item and its position. Both lookups come
    // before the first change, so a failure leaves the dictionary as it was. A new key equal to
    // the old one also raises kErrKeyExists, as the entry finds itself.
    Variant Rename(const Variant& oldKey, const Variant& newKey) {
        const auto found = Existing(oldKey);
        if (Find(newKey) != entries_.end()) RaiseRuntime(kErrKeyExists);
        index_.erase(LookupKey(found->key));
        found->key = newKey;
        index_.emplace(LookupKey(newKey), found);
        return Variant();
    }

    Entries entries_;
    std::unordered_map<std::string, Entries::iterator> index_;
    std::int32_t compareMode_ = kBinaryCompare;
};

}  // namespace

IDispatchRef NewDictionary(ScriptObjects& madeFor) {
    auto dictionary = std::make_shared<Dictionary>();
    // Track receives the object itself too, whose ValueHolder methods let the keys and items be
    // visited or taken out.
    madeFor.Track(dictionary, *dictionary);
    return dictionary;
}

}  // namespace koralind::script::vbscript
