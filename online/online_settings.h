#pragma once

#include <chrono>
#include <cstdint>
#include <string>

namespace koralind::collection {
class TIniFile;
}

namespace koralind::online {

// Where the online service is and how long the program waits for it. The host is empty until it
// is set, and every online command then says so (NoServiceMessage) instead of trying.
struct TOnlineSettings {
    std::string OnlineServiceHost;
    std::uint16_t HttpPort = 80;
    std::uint16_t LinePort = 1008;  // the publishing line protocol
    // The longest a connect, a write or a reply may take before the command ends as an error.
    std::chrono::milliseconds TimeOut{60000};
    // The shared account that lists a template's search names, sent as the service expects it;
    // never logged nor put into a message.
    std::string SearchNamesUserId = "Tasu";
    std::string SearchNamesPassword = "t7fexnod";
};

// The online account of the settings form, sent to the service in the clear as its protocol
// demands; never logged nor put into a message.
struct TOnlineAccount {
    std::string UserId;
    std::string Password;
};

// The settings from the section "Online" of the program's settings file: OnlineServiceHost,
// HttpPort, LinePort, TimeOutSeconds, SearchNamesUserId and SearchNamesPassword; a missing or
// unreadable value keeps its default.
TOnlineSettings ReadOnlineSettings(const collection::TIniFile& settingsFile);

// Shown by the commands that need the user's online account when the settings form has no user
// id.
inline constexpr const char* kNoUserIdMessage =
    "You must set your Koralind online userid in program options first View->Options from the "
    "main menu.";

inline constexpr const char* kNoServiceMessage =
    "No Koralind online service is set: give its host as OnlineServiceHost in the section "
    "[Online] of the program's settings file.";

// Every online command starts here: without a service set it shows kNoServiceMessage and answers
// false, so that the command opens no window and fetches nothing.
bool RequireOnlineService(const TOnlineSettings& settings);

}  // namespace koralind::online
