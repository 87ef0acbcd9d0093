#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace koralind::sql {
class TOSTRELDatabase;
}

namespace koralind::collection {

// The eleven system tables the program keeps its collections, templates, reports, add-ins and
// links in, as their names are written in the program's SQL.
const std::vector<std::string>& SystemTableNames();
// Whether name (without regard to case, with or without ".dat") is one of them: no template may
// take one for its item table.
bool IsSystemTableName(std::string_view name);

// Creates the system tables the database's folder lacks, with their indexes, by running the
// program's script of them (install_resources.h) through the query component; a table that
// exists already stays as it is, so a start that was cut short while seeding the folder can run
// it again. Any other failure of the script is raised.
void CreateSystemTables(sql::TOSTRELDatabase& database);

}  // namespace koralind::collection
