// The statement dispatch on the leading keywords.

#include "sql/engine/query_parser.h"

#include "engine/expr/expression_parser.h"
#include "sql/engine/query_statement.h"

namespace koralind::sql {

using namespace engine;

// The tokenizer is borrowed from the statement, so parsers for different queries of one statement
// read on from the same current token.
TQueryParser::TQueryParser(TDataQuery& query)
    : query_(query), tokenizer_(query.Statement().Tokenizer()) {}

// The kind is set before the statement's own parser runs, so a parse that fails midway still
// leaves a kind other than qkNone, by which RenewQueries knows that the query must be replaced.
// SELECT, INSERT, UPDATE and DELETE are still the current token when their parsers start; CREATE,
// ALTER and DROP have been passed, leaving the second keyword current.
void TQueryParser::ParseStatement() {
    TExpressionParser& tokenizer = Tokenizer();
    if (tokenizer.TokenIs("SELECT")) {
        query_.Kind = qkSelect;
        ParseSelect();
    } else if (tokenizer.TokenIs("INSERT")) {
        query_.Kind = qkInsert;
        ParseInsert();
    } else if (tokenizer.TokenIs("UPDATE")) {
        query_.Kind = qkUpdate;
        ParseUpdate();
    } else if (tokenizer.TokenIs("DELETE")) {
        query_.Kind = qkDelete;
        ParseDelete();
    } else if (tokenizer.TokenIs("CREATE")) {
        tokenizer.NextToken();
        if (tokenizer.TokenIs("TABLE")) {
            query_.Kind = qkCreateTable;
            ParseCreateTable();
        } else if (TokenIsAnyOf(
                       {"INDEX", "UNIQUE", "ASC", "ASCENDING", "DESC", "DESCENDING", "NOCASE"})) {
            // The index options stand before the INDEX keyword, so in CREATE UNIQUE INDEX the
            // token here is UNIQUE; it stays current for ParseCreateIndex to read.
            query_.Kind = qkCreateIndex;
            ParseCreateIndex();
        } else {
            FailFound("TABLE or INDEX keyword expected, instead found '");
        }
    } else if (tokenizer.TokenIs("ALTER")) {
        tokenizer.NextToken();
        if (!tokenizer.TokenIs("TABLE")) FailFound("TABLE keyword expected, instead found '");
        query_.Kind = qkAlterTable;
        ParseAlterTable();
    } else if (tokenizer.TokenIs("DROP")) {
        tokenizer.NextToken();
        if (tokenizer.TokenIs("TABLE")) {
            query_.Kind = qkDropTable;
            ParseDropTable();
        } else if (tokenizer.TokenIs("INDEX")) {
            query_.Kind = qkDropIndex;
            ParseDropIndex();
        } else {
            FailFound("TABLE or INDEX keyword expected, instead found '");
        }
    } else {
        FailFound(
            "SELECT, INSERT, UPDATE, DELETE, CREATE, ALTER, or DROP keyword expected, instead "
            "found '");
    }
}

}  // namespace koralind::sql
