#pragma once

#include <QUrl>
#include <string>
#include <utility>
#include <vector>

#include "online/online_settings.h"

namespace koralind::online {

// "http://" + the service's host (and its HTTP port when not 80) + "/" + path, with the query
// built from the pairs in order. Every value goes through HTTPEncode, so that a template id or
// search text can never add a parameter or end the address.
QUrl ServiceUrl(const TOnlineSettings& settings, const std::string& path,
                const std::vector<std::pair<std::string, std::string>>& query = {});

}  // namespace koralind::online
