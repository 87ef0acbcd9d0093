/*
 * Splits a table name into folder and file parts after its last separator, and fills a source
 * table's name, directory and default correlation name from them.
 */
#include "sql/engine/source_table.h"

#include "engine/base/engine_error.h"
#include "engine/base/path_helpers.h"

namespace koralind::sql {

namespace {

// For data/orders this is 5, the start of orders; without a separator it is 0, so the folder part
// is empty.
std::size_t FilePartStart(std::string_view name) {
    const std::size_t separator = name.find_last_of("/\\:");
    return separator == std::string_view::npos ? 0 : separator + 1;
}

}  // namespace

std::string TableFolderPart(std::string_view name) {
    if (!engine::IsTableNameOrPath(name)) engine::RaiseEngineError(engine::errInvalidPath, name);
    return std::string(name.substr(0, FilePartStart(name)));
}

std::string TableFilePart(std::string_view name) {
    return std::string(name.substr(FilePartStart(name)));
}

void TSourceTable::SetTableName(std::string_view name, std::string_view databaseDirectory) {
    // Tested first, so InMemory must be set before the call.
    if (InMemory) {
        TableName = TableFilePart(name);
        DirectoryName = kMemoryDirectory;
    } else if (!name.empty() && engine::IsPathName(name)) {
        TableName = TableFilePart(name);
        DirectoryName = TableFolderPart(name);
    } else {
        TableName = name;
        DirectoryName = databaseDirectory;
    }
    if (CorrelationName.empty()) CorrelationName = engine::TableNameFromPath(TableName);
}

}  // namespace koralind::sql
