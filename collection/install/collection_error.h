#pragma once

#include <stdexcept>

namespace koralind::collection {

// A collection that cannot be made from a sound template, for what the database holds.
class ECollectionError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

}  // namespace koralind::collection
