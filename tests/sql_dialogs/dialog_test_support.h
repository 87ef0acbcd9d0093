#pragma once

#include <QApplication>
#include <algorithm>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "sql/session_passwords.h"

namespace koralind::sql::testing {

// A session's password list as the session keeps it: empty passwords are ignored, a password is
// held once.
class FakeSessionPasswords : public TSessionPasswords {
public:
    FakeSessionPasswords() = default;
    explicit FakeSessionPasswords(std::vector<std::string> passwords)
        : passwords(std::move(passwords)) {}

    void AddPassword(std::string_view password) override {
        if (password.empty() || std::ranges::find(passwords, password) != passwords.end()) return;
        passwords.emplace_back(password);
    }
    void RemovePassword(std::string_view password) override {
        std::erase(passwords, std::string(password));
    }
    void RemoveAllPasswords() override { passwords.clear(); }

    std::vector<std::string> passwords;
};

// The one QApplication of the test program, created on first use and kept for its whole run.
inline void EnsureApplication() {
    static int argc = 1;
    static char name[] = "sql_dialogs_tests";
    static char* argv[] = {name, nullptr};
    static QApplication* application = new QApplication(argc, argv);
    (void)application;
}

}  // namespace koralind::sql::testing
