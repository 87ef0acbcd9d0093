#pragma once

#include <string_view>

namespace koralind::script {

// Orders names without regard to case, as every name table of the script engine does: one
// deterministic fold of the platform (case-folded code points), so "Count" and "COUNT" are one
// name.
struct NameLess {
    using is_transparent = void;
    bool operator()(std::string_view a, std::string_view b) const;
};

}  // namespace koralind::script
