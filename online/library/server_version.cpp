#include "online/library/server_version.h"

#include <charconv>
#include <cmath>
#include <utility>

#include "collection/common/prompts.h"
#include "collection/toolbox/text_words.h"
#include "online/library/service_address.h"
#include "online/protocol/online_error.h"

namespace koralind::online {
namespace {

// The shortest decimal text that reads back as the number ("1.25", "1.2").
std::string DecimalText(double value) {
    char buffer[32];
    const auto [end, error] = std::to_chars(buffer, buffer + sizeof buffer, value);
    return std::string(buffer, end);
}

}  // namespace

double RequiredVersion(std::string_view reply) {
    const std::string_view text = collection::toolbox::Trim(reply);
    double hundredths = 0;
    if (!text.empty()) {
        const auto [end, error] =
            std::from_chars(text.data(), text.data() + text.size(), hundredths);
        if (error != std::errc() || end != text.data() + text.size() ||
            !std::isfinite(hundredths)) {
            throw EOnlineError("The online service's required version \"" + std::string(text) +
                               "\" is not a number.");
        }
    }
    return hundredths / 100;
}

TServerVersionCheck::TServerVersionCheck(TOnlineSettings settings, bool namesHost)
    : settings_(std::move(settings)), namesHost_(namesHost) {}

bool TServerVersionCheck::CheckServerVersion(const THttpProgress& progress) {
    if (passedWithRequirement_) return true;
    const QByteArray reply =
        HttpGet(ServiceUrl(settings_, "client/reqver.txt"), settings_.TimeOut, progress);
    const double required =
        RequiredVersion(std::string_view(reply.constData(), static_cast<std::size_t>(reply.size())));
    if (required <= kAppVersion) {
        passedWithRequirement_ = required > 0;
        return true;
    }
    std::string message =
        "The server indicates that for online actions you must be using at least version " +
        DecimalText(required) + " of Koralind. Your current version is " + DecimalText(kAppVersion);
    if (namesHost_) message += " Check " + settings_.OnlineServiceHost + " for a newer version.";
    collection::ShowMessage(message);
    return false;
}

}  // namespace koralind::online
