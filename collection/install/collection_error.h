#pragma once

#include <stdexcept>

namespace koralind::collection {

// A collection that cannot be made from a sound template, or opened, for what the database and
// the program folder hold.
class ECollectionError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

}  // namespace koralind::collection
