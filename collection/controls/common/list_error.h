#pragma once

#include <stdexcept>
#include <string>

namespace koralind::collection {

// An index outside a list of the controls (tabs, pages): "List index out of bounds (%d)".
class EListError : public std::out_of_range {
public:
    explicit EListError(long long index)
        : std::out_of_range("List index out of bounds (" + std::to_string(index) + ")") {}
};

}  // namespace koralind::collection
