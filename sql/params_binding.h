#pragma once

#include <cstdint>
#include <vector>

#include "sql/engine/query_statement.h"

namespace koralind::sql {

class TOSTRELParams;

// A parameter list packed for TQueryStatement::SetParams: one descriptor per entry (numbered
// from 1, in list order) and one buffer holding, per entry, a presence byte and the value in
// its stored form. A BLOB value's slot holds its 32-bit length and the 32-bit index of its
// bytes in Blobs.
struct TParamBinding {
    std::vector<TParamDescriptor> Descriptors;
    std::vector<std::uint8_t> Buffer;
    std::vector<std::vector<std::uint8_t>> Blobs;

    TParamValues Values() const { return {Buffer, Blobs}; }
};

// Every entry answers with Items(i), so all markers of one name get the first one's value. A
// parameter without a value or of an unsupported type raises before anything is packed. A
// string of more than kMaxStringParamSize bytes binds as a memo.
TParamBinding BindParamList(const TOSTRELParams& params);

}  // namespace koralind::sql
