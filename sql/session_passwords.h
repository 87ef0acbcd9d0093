#pragma once

#include <functional>
#include <string_view>
#include <utility>

namespace koralind::sql {

// The part of a session's password list that a password prompt may change. The session decides
// what a password means; an empty one is ignored there, so a prompt passes its text on unchecked.
class TSessionPasswords {
public:
    virtual ~TSessionPasswords() = default;

    virtual void AddPassword(std::string_view password) = 0;
    virtual void RemovePassword(std::string_view password) = 0;
    virtual void RemoveAllPasswords() = 0;
};

// Asks the user for passwords of a scrambled table. It may change the session's list and answers
// true when the table should be tried again with the list as it now is. The application installs
// its dialog here at start-up, tests install fakes; without one the answer is no, so a program
// with no user to ask fails the open instead of waiting.
using TPasswordRequest = std::function<bool(TSessionPasswords& session)>;

namespace detail {
inline TPasswordRequest& InstalledPasswordRequest() {
    static TPasswordRequest request;
    return request;
}
}  // namespace detail

// Installs request and returns the one it replaces; an empty request restores the default.
inline TPasswordRequest SetPasswordRequest(TPasswordRequest request) {
    return std::exchange(detail::InstalledPasswordRequest(), std::move(request));
}

inline bool RequestPassword(TSessionPasswords& session) {
    const TPasswordRequest& request = detail::InstalledPasswordRequest();
    return request ? request(session) : false;
}

}  // namespace koralind::sql
