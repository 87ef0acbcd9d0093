#include "platform/db/database_error.h"

namespace koralind::platform::db {

void DatabaseError(const std::string& message) { throw EDatabaseError(message); }

}  // namespace koralind::platform::db
