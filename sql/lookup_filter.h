#pragma once

#include <vector>

#include "engine/expr/exp_token_stack.h"
#include "platform/db/db_types.h"
#include "platform/variant.h"

namespace koralind::engine {
class TDataCursor;
}

namespace koralind::platform::db {
class TField;
}

namespace koralind::sql {

// The condition a Locate or Lookup hands to the cursor as a filter when no index serves it:
// field1 = value1 AND field2 = value2 ..., built left-deep, each comparison with the column's
// engine type and the value in its stored form. keyValues is the value itself for one field,
// else an array with one element per field.
//
// An empty text is null, and null matches null. loCaseInsensitive compares text without regard
// to case; loPartialKey compares only the length of a text value, a trailing "*" left out.
engine::ExpressionPtr BuildLookupFilter(const engine::TDataCursor& cursor,
                                        const std::vector<platform::db::TField*>& fields,
                                        const platform::Variant& keyValues,
                                        platform::db::TLocateOptions options);

// Element index of keyValues for one of count key fields.
platform::Variant KeyFieldValue(const platform::Variant& keyValues, std::size_t count,
                                std::size_t index);

}  // namespace koralind::sql
