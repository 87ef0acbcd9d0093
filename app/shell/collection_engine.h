#pragma once

#include <cstdint>

#include "platform/component.h"

namespace koralind::platform::db {
class TDataSource;
}
namespace koralind::sql {
class TOSTRELDatabase;
}

namespace koralind::app {

// The main window's collection engine (Vesk): the collection it works on, equal to the window's
// CurrentCID, its database and its record data source. The edit pages it builds from a
// collection's template join it from the collection layer's page builder; until then there are no
// pages to close.
class TCollectionEngine : public platform::TComponent {
public:
    explicit TCollectionEngine(platform::TComponent* owner) : TComponent(owner) {}

    std::int32_t Collection() const { return collection_; }
    void SetCollection(std::int32_t cid) { collection_ = cid; }
    sql::TOSTRELDatabase* Connection = nullptr;
    platform::db::TDataSource* DataSource = nullptr;

    // Frees the built edit pages (none are built yet); harmless when closed.
    void CloseCollection() {}

private:
    std::int32_t collection_ = -1;
};

}  // namespace koralind::app
