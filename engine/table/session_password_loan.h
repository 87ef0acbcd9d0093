#pragma once

#include <string>
#include <string_view>

#include "engine/table/data_session.h"

namespace koralind::engine {

// A table password put into the session's list for one operation and taken out again on every
// path; a password the session knew already stays.
class SessionPasswordLoan {
public:
    SessionPasswordLoan(TDataSession& session, std::string_view password)
        : session_(session),
          password_(password),
          lent_(!password_.empty() && !session.HasPassword(password_)) {
        if (lent_) session_.AddPassword(password_);
    }
    ~SessionPasswordLoan() {
        if (lent_) session_.RemovePassword(password_);
    }
    SessionPasswordLoan(const SessionPasswordLoan&) = delete;
    SessionPasswordLoan& operator=(const SessionPasswordLoan&) = delete;

private:
    TDataSession& session_;
    std::string password_;
    bool lent_;
};

}  // namespace koralind::engine
