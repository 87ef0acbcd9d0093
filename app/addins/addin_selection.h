#pragma once

#include <optional>
#include <string>

namespace koralind::app {

// Which add-ins apply where. Template ids compare without regard to case on both sides; a
// template id is put in the text as an SQL string constant, its quotes doubled.

// The query of the Add-Ins menu: the add-ins of the template tid and the global ones; with no
// collection open (no tid) the global ones only.
std::string AddInsMenuQuery(const std::optional<std::string>& tid);

// The manager's filter on the table addins: the add-ins of the template tid and those of no
// template (an empty tid; a global add-in of another template is not listed).
std::string ManagedAddInsFilter(const std::string& tid);

}  // namespace koralind::app
