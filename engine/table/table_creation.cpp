/*
 * A request is split into the definitions of the table's files and passed to the directory, whose
 * result code decides between returning the table and raising an error.
 */
#include "engine/table/table_creation.h"

#include "engine/base/engine_error.h"
#include "engine/table/data_directory.h"

namespace koralind::engine {

TTableDefinition MakeTableDefinition(const TTableDefinitionRequest& definition) {
    TTableDefinition files;
    TDataFileDefinition& data = files.Data;
    data.LanguageID = definition.LanguageID;
    data.SortID = definition.SortID;
    data.Fields = definition.Fields;
    data.BlobBlockSize = definition.BlobBlockSize;
    data.Description = definition.Description;
    data.Password = definition.Password;
    data.Encrypted = definition.Encrypted;
    data.UserMinorVersion = definition.UserMinorVersion;
    data.UserMajorVersion = definition.UserMajorVersion;
    // The first index is the primary one, so three indexes give one primary and two secondary. An
    // empty list leaves the default primary index, without key fields.
    if (!definition.Indexes.empty()) {
        files.PrimaryIndex = definition.Indexes.front();
        files.SecondaryIndexes.assign(definition.Indexes.begin() + 1, definition.Indexes.end());
    }
    return files;
}

TDataTable* CreateTableFiles(TDataDirectory& directory, std::string_view tableName, bool inMemory,
                             bool temporary, const TTableDefinitionRequest& definition) {
    // Overwrite skips the lookup altogether.
    if (!definition.Overwrite && directory.TableExists(tableName, inMemory))
        RaiseEngineError(errTableExists, tableName);
    int result = 0;
    TDataTable* table = directory.CreateTable(tableName, inMemory, temporary,
                                              MakeTableDefinition(definition), result);
    // Failures come back as negated error codes: -11013 raises 11013, while zero or above returns
    // the table.
    if (result < 0) RaiseEngineError(static_cast<std::uint16_t>(-result), tableName);
    return table;
}

}  // namespace koralind::engine
