#pragma once

#include <string>
#include <vector>

namespace koralind::platform::db {
class TDataSet;
}

namespace koralind::app::explorer {

// What the explorer's grouping command needs of the main window.
class IExplorerHost {
public:
    virtual ~IExplorerHost() = default;

    // True when a collection is open; otherwise tells the user so and answers false.
    virtual bool RequireOpenCollection() = 0;
    // `ftbl`: the open collection's item table, open, whose fields can group the explorer.
    virtual platform::db::TDataSet& ItemTable() = 0;
    // The explorer's grouping fields, outermost first; setting them stores them with the
    // collection, on disk, and regroups the explorer.
    virtual std::vector<std::string> GroupedFields() const = 0;
    virtual void SetGroupedFields(const std::vector<std::string>& fields) = 0;
};

}  // namespace koralind::app::explorer
