/*
 * Builds items through the owner's factory and keeps them in order; callers get references while
 * the collection retains ownership.
 */
#include "platform/item_collection.h"

#include <stdexcept>
#include <string>

namespace koralind::platform {

const TClassInfo& TCollectionItem::StaticClassInfo() {
    static const TClassInfo info("TCollectionItem", &TPersistent::StaticClassInfo(), {});
    return info;
}

const TClassInfo& TCollection::StaticClassInfo() {
    static const TClassInfo info("TCollection", &TPersistent::StaticClassInfo(), {});
    return info;
}

TCollectionItem& TCollection::Add() {
    items_.push_back(factory_());
    // Items are allocated separately, so this reference survives growth of the vector, until Clear
    // or the collection's destruction.
    return *items_.back();
}

TCollectionItem& TCollection::Items(std::int32_t index) const {
    if (index < 0 || index >= Count()) {
        throw std::out_of_range("List index out of bounds (" + std::to_string(index) + ")");
    }
    return *items_[static_cast<std::size_t>(index)];
}

}  // namespace koralind::platform
