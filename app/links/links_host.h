#pragma once

#include <cstdint>

namespace koralind::sql {
class TOSTRELDatabase;
class TOSTRELTable;
}  // namespace koralind::sql

namespace koralind::app::links {

// What the links panel needs of the main window.
class ILinksHost {
public:
    virtual ~ILinksHost() = default;

    // `tblWebLinks`: open, ordered by its index "Group" and filtered by "cid=" + the open
    // collection's id (the window sets the filter when a collection opens).
    virtual sql::TOSTRELTable& WebLinks() = 0;
    // The program's database, for the groups every collection uses.
    virtual sql::TOSTRELDatabase& Database() = 0;
    // True when a collection is open; otherwise tells the user so and answers false.
    virtual bool RequireOpenCollection() = 0;
    // The open collection's CID.
    virtual std::int32_t CollectionID() const = 0;
};

}  // namespace koralind::app::links
