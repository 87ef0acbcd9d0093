#pragma once

#include <cstddef>
#include <functional>
#include <memory>
#include <vector>

#include "platform/variant.h"

namespace koralind::script::vbscript {

// An object a script makes that keeps script values: a class instance's variables, a
// dictionary's keys and items.
class ValueHolder {
public:
    virtual void ForEachValue(const std::function<void(const platform::Variant&)>& visit) const = 0;
    // Moves every value out into values, leaving the object empty.
    virtual void TakeValues(std::vector<platform::Variant>& values) = 0;

protected:
    ~ValueHolder() = default;
};

// The value holders one interpreter made. A holder that holds itself, or two that hold each other,
// are never let go by counting references alone; when the interpreter closes, ReleaseCycles
// empties every holder that nothing outside the holders still reaches, so that none outlives the
// engine, and leaves whole the ones the host still holds and all that they reach.
class ScriptObjects {
public:
    // values is the object's own holder; it is only used while the object lives.
    void Track(const platform::VariantObjectRef& object, ValueHolder& values);
    void ReleaseCycles();

private:
    struct Entry {
        std::weak_ptr<platform::VariantObject> object;
        ValueHolder* values;
    };
    std::vector<Entry> entries_;
    // Entries of ended objects are dropped when the list reaches this size.
    std::size_t pruneAt_ = kFirstPrune;
    static constexpr std::size_t kFirstPrune = 64;
};

}  // namespace koralind::script::vbscript
