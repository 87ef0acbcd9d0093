/*
 * Runs the SQL parser on a text over a static "MEMORY" directory shared by all calls, then checks
 * the parsed statement and the text left after it.
 */
#include "tools/fuzz/support/one_statement.h"

#include <cstdlib>

#include "engine/table/data_directory.h"
#include "engine/table/data_session.h"
#include "platform/text_compare.h"
#include "sql/engine/query_statement.h"

namespace koralind::fuzz {
namespace {

bool IsBlankOrSemicolon(char c) {
    return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == ';';
}

}  // namespace

void CheckOneStatement(const std::string& text, sql::TQueryKind kind, const std::string& table) {
    static engine::TDataSession session;
    static engine::TDataDirectory* directory = session.OpenDirectory("MEMORY", "");
    sql::TQueryStatement statement(*directory);
    std::size_t offset = 0;
    // An error raised by Parse is not caught here and reaches the caller.
    statement.Parse(text, offset);
    if (statement.StatementType() != kind) std::abort();
    if (!platform::SameText(statement.MainQuery().TableName, table)) std::abort();
    // Parse has moved offset past the statement, so a tail of "; " passes and a second statement's
    // first letter aborts.
    for (; offset < text.size(); ++offset) {
        if (!IsBlankOrSemicolon(text[offset])) std::abort();
    }
}

}  // namespace koralind::fuzz
