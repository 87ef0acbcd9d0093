/*
 * Copies the text between two single quotes and doubles inner ones: it's becomes 'it''s', and
 * empty text becomes ''.
 */
#include "collection/common/sql_text.h"

namespace koralind::collection {

std::string QuotedSqlString(std::string_view text) {
    std::string quoted;
    quoted.reserve(text.size() + 2);
    quoted += '\'';
    for (char c : text) {
        if (c == '\'') quoted += '\'';
        quoted += c;
    }
    quoted += '\'';
    return quoted;
}

}  // namespace koralind::collection
