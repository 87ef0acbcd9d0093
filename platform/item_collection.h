#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "platform/persistent.h"

namespace koralind::platform {

// One item of a TCollection; its published properties are what a form file stores of it.
class TCollectionItem : public TPersistent {
public:
    static const TClassInfo& StaticClassInfo();
    const TClassInfo& ClassInfo() const override { return StaticClassInfo(); }
};

// A published list of items of one class, owned by the object that publishes it (a list view's
// columns, a status bar's panels). Form files keep it between "<" and ">", one "item … end" per
// item; the owner decides the items' class through the factory.
class TCollection : public TPersistent {
public:
    using TItemFactory = std::function<std::unique_ptr<TCollectionItem>()>;

    explicit TCollection(TItemFactory factory) : factory_(std::move(factory)) {}

    static const TClassInfo& StaticClassInfo();
    const TClassInfo& ClassInfo() const override { return StaticClassInfo(); }

    TCollectionItem& Add();
    void Clear() { items_.clear(); }
    std::int32_t Count() const { return static_cast<std::int32_t>(items_.size()); }
    // Raises std::out_of_range "List index out of bounds (<index>)" outside 0..Count-1.
    TCollectionItem& Items(std::int32_t index) const;

private:
    TItemFactory factory_;
    std::vector<std::unique_ptr<TCollectionItem>> items_;
};

}  // namespace koralind::platform
