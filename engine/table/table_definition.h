#pragma once

#include <vector>

#include "engine/data/data_file.h"
#include "engine/format/index_descriptor.h"

namespace koralind::engine {

// Everything a new table's three files are made of: the data file's header and fields, the
// primary index (no fields: a table without primary index) and the secondary indexes.
struct TTableDefinition {
    TDataFileDefinition Data;
    TIndexDefinition PrimaryIndex;
    std::vector<TIndexDefinition> SecondaryIndexes;
};

}  // namespace koralind::engine
