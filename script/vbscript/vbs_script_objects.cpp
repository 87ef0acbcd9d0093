#include "script/vbscript/vbs_script_objects.h"

#include <algorithm>
#include <unordered_map>

#include "platform/variant_array.h"

namespace koralind::script::vbscript {

using platform::Variant;

namespace {

// Every object value holds, inside arrays too; a by-reference value owns nothing.
template <typename Visit>
void ForEachObject(const Variant& value, Visit& visit) {
    if (platform::VarIsByRef(value)) return;
    if ((value.VarType() & platform::varArray) != 0) {
        for (const Variant& element : value.ArrayValue().Elements()) ForEachObject(element, visit);
    } else if ((value.VarType() == platform::varDispatch ||
                value.VarType() == platform::varUnknown) &&
               value.ObjectValue()) {
        visit(value.ObjectValue().get());
    }
}

}  // namespace

void ScriptObjects::Track(const platform::VariantObjectRef& object, ValueHolder& values) {
    if (entries_.size() >= pruneAt_) {
        std::erase_if(entries_, [](const Entry& entry) { return entry.object.expired(); });
        pruneAt_ = std::max(kFirstPrune, entries_.size() * 2);
    }
    entries_.push_back({object, &values});
}

// Trial counting: a holder whose references are not all from other holders is held from outside
// (the host, or a value the interpreter still keeps); it and what it reaches stay.
void ScriptObjects::ReleaseCycles() {
    std::vector<platform::VariantObjectRef> live;
    std::vector<ValueHolder*> holders;
    std::unordered_map<const platform::VariantObject*, std::size_t> indexOf;
    for (const Entry& entry : entries_) {
        if (platform::VariantObjectRef object = entry.object.lock()) {
            indexOf.emplace(object.get(), live.size());
            live.push_back(std::move(object));
            holders.push_back(entry.values);
        }
    }
    entries_.clear();
    pruneAt_ = kFirstPrune;

    const auto forEachHeld = [&](std::size_t holder, auto&& onHeld) {
        auto visit = [&](const platform::VariantObject* object) {
            const auto found = indexOf.find(object);
            if (found != indexOf.end()) onHeld(found->second);
        };
        holders[holder]->ForEachValue([&](const Variant& value) { ForEachObject(value, visit); });
    };

    std::vector<long> heldByHolders(live.size(), 0);
    for (std::size_t i = 0; i < live.size(); ++i) {
        forEachHeld(i, [&](std::size_t held) { ++heldByHolders[held]; });
    }
    std::vector<bool> reached(live.size(), false);
    std::vector<std::size_t> toVisit;
    for (std::size_t i = 0; i < live.size(); ++i) {
        // One reference is live's own.
        if (live[i].use_count() - 1 > heldByHolders[i]) {
            reached[i] = true;
            toVisit.push_back(i);
        }
    }
    while (!toVisit.empty()) {
        const std::size_t holder = toVisit.back();
        toVisit.pop_back();
        forEachHeld(holder, [&](std::size_t held) {
            if (!reached[held]) {
                reached[held] = true;
                toVisit.push_back(held);
            }
        });
    }

    // Every unreached holder is emptied before any value goes, so that letting go of one does
    // not run into another half emptied.
    std::vector<Variant> released;
    for (std::size_t i = 0; i < live.size(); ++i) {
        if (!reached[i]) holders[i]->TakeValues(released);
    }
    live.clear();
    released.clear();
}

}  // namespace koralind::script::vbscript
