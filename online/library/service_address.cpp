/*
 * Joins the parts of a service address as plain text and hands the result to QUrl for parsing.
 */
#include "online/library/service_address.h"

#include "collection/toolbox/text_scanning.h"

namespace koralind::online {

QUrl ServiceUrl(const TOnlineSettings& settings, const std::string& path,
                const std::vector<std::pair<std::string, std::string>>& query) {
    std::string address = "http://" + settings.OnlineServiceHost;
    if (settings.HttpPort != 80) address += ":" + std::to_string(settings.HttpPort);
    address += "/" + path;
    char separator = '?';
    for (const auto& [name, value] : query) {
        // Only the value is encoded: name and path go in as they stand, so callers must pass them
        // ready for an address.
        address += separator + name + "=" + collection::toolbox::HTTPEncode(value);
        separator = '&';
    }
    return QUrl(QString::fromStdString(address));
}

}  // namespace koralind::online
