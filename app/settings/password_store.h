#pragma once

#include <memory>
#include <optional>
#include <string>

namespace koralind::app {

// Where the password of the online service is kept between runs: the desktop's keyring, never
// the settings file. Tests install a store of their own.
class TPasswordStore {
public:
    virtual ~TPasswordStore() = default;
    // The stored password; nothing when none is stored or the keyring cannot be reached.
    virtual std::optional<std::string> Load() = 0;
    // Stores the password (an empty one removes it); false when the keyring cannot keep it, and
    // the program then keeps it only until it ends.
    virtual bool Save(const std::string& password) = 0;
};

// The desktop keyring through libsecret (the Secret Service of the session bus). Without a
// session bus it reaches nothing and keeps nothing, rather than start one.
std::unique_ptr<TPasswordStore> NewDesktopKeyring();

}  // namespace koralind::app
