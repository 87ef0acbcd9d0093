/*
 * Keeps one password in the desktop's keyring through libsecret's blocking calls. Load and Save
 * first check that a session bus is announced, then address the same item by schema and account,
 * so what one stores the other finds. Errors are freed and reduced to an empty result or false; no
 * caller sees their text.
 */
#include "app/settings/password_store.h"

#include <libsecret/secret.h>

#include <cstdlib>

namespace koralind::app {
namespace {

// Static because the libsecret calls take a pointer to it. The zeroed rest of the attributes ends
// their list. With SECRET_SCHEMA_NONE the schema name takes part in the match, so changing it
// would orphan passwords already stored.
const SecretSchema* PasswordSchema() {
    static const SecretSchema schema = [] {
        SecretSchema made{};
        made.name = "org.koralind.Online";
        made.flags = SECRET_SCHEMA_NONE;
        made.attributes[0] = {"account", SECRET_SCHEMA_ATTRIBUTE_STRING};
        return made;
    }();
    return &schema;
}

// A single fixed account: saving again replaces the stored password, whatever the user id.
constexpr const char kAccount[] = "online";

class TDesktopKeyring : public TPasswordStore {
public:
    std::optional<std::string> Load() override {
        if (!SessionBusExists()) return std::nullopt;
        GError* error = nullptr;
        gchar* password = secret_password_lookup_sync(PasswordSchema(), nullptr, &error,
                                                      "account", kAccount, nullptr);
        if (error != nullptr) g_error_free(error);
        // A failed lookup and a missing password end alike here.
        if (password == nullptr) return std::nullopt;
        std::string result(password);
        // libsecret hands over ownership of its buffer, so it is copied first and then freed with
        // the matching function.
        secret_password_free(password);
        return result;
    }

    bool Save(const std::string& password) override {
        if (!SessionBusExists()) return false;
        GError* error = nullptr;
        // Clearing returns false also when there was nothing to remove, so the comma expression
        // judges it by the error instead: removing an absent password succeeds.
        const gboolean done =
            password.empty()
                ? (secret_password_clear_sync(PasswordSchema(), nullptr, &error, "account",
                                              kAccount, nullptr),
                   error == nullptr)
                : secret_password_store_sync(PasswordSchema(), SECRET_COLLECTION_DEFAULT,
                                             "Koralind Online password", password.c_str(), nullptr,
                                             &error, "account", kAccount, nullptr);
        if (error != nullptr) g_error_free(error);
        return done;
    }

private:
    static bool SessionBusExists() {
        const char* address = std::getenv("DBUS_SESSION_BUS_ADDRESS");
        return address != nullptr && *address != '\0';
    }
};

}  // namespace

std::unique_ptr<TPasswordStore> NewDesktopKeyring() { return std::make_unique<TDesktopKeyring>(); }

}  // namespace koralind::app
