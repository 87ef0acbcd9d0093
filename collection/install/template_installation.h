#pragma once

#include <string>
#include <string_view>

#include "sql/database.h"

namespace koralind::collection {

// Stores a template in the system table templates, replacing an earlier installation of the same
// template id: the template file when templateFileName is given, else templateXml. Its icon is
// saved as icons/<UID>.ico under programFolder when that folder exists (without a program folder,
// or an icons folder in it, the icon is not saved).
//
// The template is read and checked first (ETemplateError, also for a UID that could name a file
// elsewhere); the old row's deletion and the new row's insertion are one transaction, so a
// failure leaves the old row in place.
void InstallTemplate(sql::TOSTRELDatabase& database, const std::string& templateFileName,
                     std::string_view templateXml, const std::string& programFolder);

}  // namespace koralind::collection
