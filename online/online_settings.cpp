/*
 * Reads the online settings from the settings file and tells whether a service is set. Reading
 * starts from the defaults of TOnlineSettings and overwrites a number only when it parses and lies
 * in its range. An empty host is the mark by which RequireOnlineService knows that no service is
 * set.
 */
#include "online/online_settings.h"

#include <charconv>
#include <optional>

#include "collection/common/ini_file.h"
#include "collection/common/prompts.h"

namespace koralind::online {
namespace {

constexpr std::string_view kSection = "Online";

// The whole text must be the number: "80x", " 80" and an empty text give nullopt, as does a value
// that does not fit Number, such as 70000 for a 16-bit port.
template <typename Number>
std::optional<Number> ReadNumber(const collection::TIniFile& file, std::string_view name) {
    const std::optional<std::string> text = file.ReadValue(kSection, name);
    if (!text) return std::nullopt;
    Number value{};
    const auto [end, error] = std::from_chars(text->data(), text->data() + text->size(), value);
    if (error != std::errc() || end != text->data() + text->size()) return std::nullopt;
    return value;
}

}  // namespace

TOnlineSettings ReadOnlineSettings(const collection::TIniFile& settingsFile) {
    TOnlineSettings settings;
    settings.OnlineServiceHost = settingsFile.ReadString(kSection, "OnlineServiceHost", "");
    if (const auto port = ReadNumber<std::uint16_t>(settingsFile, "HttpPort"); port && *port > 0)
        settings.HttpPort = *port;
    if (const auto port = ReadNumber<std::uint16_t>(settingsFile, "LinePort"); port && *port > 0)
        settings.LinePort = *port;
    // Takes 1 to 3600 s; 0 or 3601 keeps the default. The value is stored in milliseconds, at most
    // 3600000, which fits the int the socket's wait calls take.
    if (const auto seconds = ReadNumber<std::uint32_t>(settingsFile, "TimeOutSeconds");
        seconds && *seconds > 0 && *seconds <= 3600)
        settings.TimeOut = std::chrono::seconds(*seconds);
    settings.SearchNamesUserId =
        settingsFile.ReadString(kSection, "SearchNamesUserId", settings.SearchNamesUserId);
    settings.SearchNamesPassword =
        settingsFile.ReadString(kSection, "SearchNamesPassword", settings.SearchNamesPassword);
    return settings;
}

bool RequireOnlineService(const TOnlineSettings& settings) {
    if (!settings.OnlineServiceHost.empty()) return true;
    collection::ShowMessage(kNoServiceMessage);
    return false;
}

}  // namespace koralind::online
