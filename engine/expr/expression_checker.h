#pragma once

#include <cstdint>
#include <string_view>

#include "engine/expr/exp_token.h"
#include "platform/format_settings.h"

namespace koralind::engine {

// Binds column references for the checker: the table cursor of a filter, the SQL layer's
// sources for a statement.
class TColumnResolver {
public:
    virtual ~TColumnResolver() = default;
    // True when node's column name (and its table name, where the caller honours one) names a
    // column; then sets the node's FieldNumber, Type, Subtype, Size and Scale (and whatever the
    // caller keeps, such as BoundSource). On false the node must be left unchanged.
    virtual bool ResolveColumn(TExpToken& node) = 0;
};

// Checks node and its subtree once, before evaluation: binds columns, turns string constants
// into dates, times or timestamps where they meet one, refuses operand combinations the
// operators do not accept, and writes every node's Type, Subtype, Size, Scale and Parent. The
// tree is changed in place. With booleanFlag a boolean column, CAST or IF standing alone as a
// condition (or directly under NOT, AND or OR) becomes the comparison "= True".
//
// Date and time texts are read under the format settings given: the language's of the table or
// statement (the process's current ones by default).
//
// The first fault raises engine error code for table with a message ending in source (the
// clause name), cut to 255 bytes; changes made so far stay and the caller frees the tree.
void CheckExpression(std::uint16_t code, std::string_view table, std::string_view source,
                     bool booleanFlag, TColumnResolver* resolver, TExpToken* parent,
                     TExpToken& node,
                     const platform::FormatSettings& settings = platform::CurrentFormatSettings());

}  // namespace koralind::engine
