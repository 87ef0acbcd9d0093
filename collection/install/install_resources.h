#pragma once

#include <string>
#include <vector>

namespace koralind::collection {

// The files the program carries to seed a new program folder: the SQL script of the empty system
// tables (system_tables.sql) and the sample templates.

std::string SystemTablesScript();

struct TSampleTemplate {
    // The template file's name, as the program folder would hold it (".vsk").
    std::string FileName;
    std::string Xml;
};
std::vector<TSampleTemplate> SampleTemplates();

}  // namespace koralind::collection
