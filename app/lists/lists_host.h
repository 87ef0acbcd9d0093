#pragma once

#include <cstdint>

namespace koralind::sql {
class TOSTRELDatabase;
}

namespace koralind::app::lists {

// What the pick-list manager needs of the main window.
class IListsHost {
public:
    virtual ~IListsHost() = default;

    // The program's database, holding "PickListChoices.DAT".
    virtual sql::TOSTRELDatabase& Database() = 0;
    // True when a collection is open; otherwise tells the user so and answers false.
    virtual bool RequireOpenCollection() = 0;
    // The open collection's CID.
    virtual std::int32_t CollectionID() const = 0;
};

}  // namespace koralind::app::lists
