#pragma once

#include <string>
#include <string_view>

#include "online/http/http_get.h"
#include "online/online_settings.h"

namespace koralind::online {

// The program's version as the service's requirement is compared with it.
inline constexpr double kAppVersion = 1.2;

// The version a reply of "client/reqver.txt" requires: its number, blanks around it ignored, over
// 100; 0 for an empty reply (no requirement). Raises EOnlineError for a reply that is no number.
double RequiredVersion(std::string_view reply);

// The required-version check every online action runs first ("client/reqver.txt": the version
// times 100, empty for no requirement). Each form keeps one: a pass against a requirement above
// zero is remembered for the form's life; a pass without a requirement asks again next time.
// A requirement above kAppVersion is shown through the message box and fails the check; a reply
// that is no number, or a service that cannot be reached, raises EOnlineError.
class TServerVersionCheck {
public:
    // namesHost: the message ends with " Check <host> for a newer version." (the add-in form,
    // the hub and the search form).
    TServerVersionCheck(TOnlineSettings settings, bool namesHost);

    bool CheckServerVersion(const THttpProgress& progress = {});

private:
    TOnlineSettings settings_;
    bool namesHost_;
    bool passedWithRequirement_ = false;
};

}  // namespace koralind::online
