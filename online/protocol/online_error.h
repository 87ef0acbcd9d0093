#pragma once

#include <stdexcept>

namespace koralind::online {

// A failure talking to the online service (no connection, no answer in time, a broken
// connection). Its text names the host and what went wrong, never the account's user id or
// password.
class EOnlineError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

}  // namespace koralind::online
