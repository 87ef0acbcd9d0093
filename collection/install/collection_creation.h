#pragma once

#include <cstdint>
#include <string>

#include "collection/template/template_fields.h"
#include "sql/database.h"

namespace koralind::collection {

struct TCreationOptions {
    // Drop an existing item table and make it anew (refused while it holds records).
    bool DropExistingTables = false;
};

// Makes a new collection named friendlyName from the installed template templateId and answers
// its id (CID): the row of Collections with its own copy of the template, the item table of each
// Table unless its data file exists (then the collection shares it), and its rows of fields,
// srchdefs, ldfields, picklistchoices and reports.
//
// The template is read and checked as a whole first (ETemplateError; an id no template row holds
// reads as an unreadable template), then the item tables are made, then every row is written in
// one transaction of the database. A failure at any point leaves no collection row, no row of it
// in any system table, and no item table this call made.
std::int32_t CreateCollection(sql::TOSTRELDatabase& database, const std::string& templateId,
                              const std::string& friendlyName,
                              const TCreationOptions& options = {});

// One row of fields: the collection's grid column of field.
void AddFieldRecord(sql::TOSTRELDatabase& database, std::int32_t cid, const tcmField& field);

}  // namespace koralind::collection
