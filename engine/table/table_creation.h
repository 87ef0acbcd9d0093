#pragma once

#include <string_view>

#include "engine/table/table_definition.h"
#include "engine/table/table_definition_check.h"

namespace koralind::engine {

class TDataDirectory;
class TDataTable;

// The files' part of a checked definition: the data file's header and fields, the primary index
// (without key fields: the table has none) and the secondary indexes in their order.
TTableDefinition MakeTableDefinition(const TTableDefinitionRequest& definition);

// Writes the three files of a table from a definition that has passed CheckTableDefinition and
// returns the table, open exclusively with open count 1 for the caller, who closes it through
// the directory. Without Overwrite a table of that name in the directory (open there, or its
// ".DAT" file present) raises 13060 and nothing changes; with it the files are made anew. The
// directory's refusals raise with the table's name: 11010 for an empty name, 11013 for a table
// this process has open.
TDataTable* CreateTableFiles(TDataDirectory& directory, std::string_view tableName, bool inMemory,
                             bool temporary, const TTableDefinitionRequest& definition);

}  // namespace koralind::engine
