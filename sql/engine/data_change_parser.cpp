// INSERT, UPDATE and DELETE. Each sets the request-live flag first: its target table opens for
// writing.

#include "engine/expr/exp_token.h"
#include "engine/expr/expression_parser.h"
#include "engine/format/field_types.h"
#include "sql/engine/data_query.h"
#include "sql/engine/query_parser.h"
#include "sql/engine/query_statement.h"
#include "sql/engine/sql_error.h"

namespace koralind::sql {

using namespace engine;

// Parses INSERT, UPDATE and DELETE by reading tokens left to right and filling the query as it
// goes. Each statement adds its target as a source table, then gathers columns in UpdateFields and
// new values in UpdateValues; DELETE uses neither. An INSERT takes its rows from a VALUES list or
// from a sub-query that parses itself. UPDATE and DELETE may add a WHERE condition, and all three
// finish with the trailing options and the check that the statement ends there.
void TQueryParser::ParseInsert() {
    query_.RequestLive = true;
    TExpressionParser& tokenizer = Tokenizer();
    tokenizer.NextToken();
    ExpectKeyword("INTO", "INTO keyword expected, instead found '");
    ExpectName("Table name expected after INTO clause, instead found '");
    TSourceTable& table = AddSourceTable();
    ParseSourceName(table, "Table name expected after INTO keyword, instead found '");
    // VALUES and SELECT have to be excluded, or in INSERT INTO t VALUES (1) the keyword would be
    // taken as the correlation name.
    if (TokenIsName() && !TokenIsAnyOf({"VALUES", "SELECT"}))
        table.SetCorrelationName(TakeTokenText());
    ParseInsertColumns();
    if (tokenizer.TokenIs("VALUES")) {
        ParseInsertValues();
    } else if (tokenizer.TokenIs("SELECT")) {
        ParseInsertSelect();
    } else {
        FailFound("VALUES or SELECT  keyword expected, instead found '");
    }
    ParseDataChangeOptions(true);
    ExpectEndOfStatement("INSERT");
}

void TQueryParser::ParseInsertColumns() {
    TExpressionParser& tokenizer = Tokenizer();
    // Without a column list a single "*" entry stands in, so UpdateFields holds at least one entry
    // either way: (a, b) gives two, no list gives one.
    if (!tokenizer.TokenKindIs('(')) {
        query_.UpdateFields.push_back(std::make_unique<TUpdateField>(query_));
        query_.UpdateFields.back()->ColumnName = "*";
        return;
    }
    tokenizer.NextToken();
    while (true) {
        query_.UpdateFields.push_back(std::make_unique<TUpdateField>(query_));
        ParseTargetColumn(*query_.UpdateFields.back(), false);
        if (!tokenizer.TokenKindIs(',')) break;
        tokenizer.NextToken();
    }
    ExpectChar(')', "Right parentheses expected after list of table columns, instead found '");
}

// Values are appended in written order, and their number is not compared with the columns here.
// After INSERT INTO t VALUES (1, 2) there are two values beside the one "*" entry, so the two
// lists cannot be assumed equally long.
void TQueryParser::ParseInsertValues() {
    TExpressionParser& tokenizer = Tokenizer();
    tokenizer.NextToken();
    ExpectChar('(', "Left parentheses expected after VALUES keyword, instead found '");
    while (true) {
        query_.UpdateValues.push_back(std::make_unique<TUpdateValue>(query_));
        ParseValue(*query_.UpdateValues.back());
        if (!tokenizer.TokenKindIs(',')) break;
        tokenizer.NextToken();
    }
    ExpectChar(')', "Right parentheses expected after list of values, instead found '");
}

void TQueryParser::ParseInsertSelect() {
    query_.Options.InsertSelect = true;
    // The statement is handed the new query, and InsertSelect merely points at it. Both flags are
    // set before ParseStatement runs, so they already hold while the SELECT is being parsed.
    TDataQuery& select =
        query_.Statement().AddSubQuery(std::make_unique<TDataQuery>(query_.Statement()));
    select.RequestLive = true;
    select.SelectOfInsert = true;
    query_.InsertSelect = &select;
    select.ParseStatement(true);
}

// A quoted name stands for the column of that name; a parameter never does.
void TQueryParser::ParseTargetColumn(TUpdateField& target, bool primaryOnly) {
    target.Expression = ParseClause("table column", 0, "Table column name is empty", primaryOnly);
    TExpToken& node = *target.Expression;
    if (node.Kind == ekConstant && node.Type == fldString && !node.IsNull && !node.IsParameter &&
        !node.String().empty()) {
        // The name has to be copied out while the node is still a string constant, because
        // ClearValue discards the text it comes from.
        node.ColumnName = node.String();
        node.Kind = ekColumn;
        node.Type = fldUnknown;
        node.Size = 0;
        node.ClearValue();
    }
    target.ColumnName = node.ColumnName;
    target.Qualifier = node.TableName;
}

void TQueryParser::ParseValue(TUpdateValue& value) {
    value.Expression = ParseClause("value expression", pfParameters, "Value expression is empty");
    value.Text = Tokenizer().MarkedText();
}

void TQueryParser::ParseUpdate() {
    query_.RequestLive = true;
    TExpressionParser& tokenizer = Tokenizer();
    tokenizer.NextToken();
    ExpectName("Table name expected, instead found '");
    TSourceTable& table = AddSourceTable();
    ParseSourceName(table, "Table name expected, instead found '");
    ParseCorrelationName(table, {"SET"}, false);
    ExpectKeyword("SET", "SET keyword expected, instead found '");
    while (true) {
        query_.UpdateFields.push_back(std::make_unique<TUpdateField>(query_));
        // The target is parsed as a primary only, since a full expression could read a = 5 as a
        // comparison and leave no = for the assignment check.
        ParseTargetColumn(*query_.UpdateFields.back(), true);
        ExpectChar('=', "Assignment (=) operator expected after column name, instead found '");
        // Each pass adds one field and one value, so the entries at the same index belong to one
        // assignment: SET a = 1, b = 2 pairs a with the first value and b with the second.
        query_.UpdateValues.push_back(std::make_unique<TUpdateValue>(query_));
        ParseValue(*query_.UpdateValues.back());
        if (!tokenizer.TokenKindIs(',')) break;
        tokenizer.NextToken();
    }
    if (tokenizer.TokenIs("WHERE")) {
        tokenizer.NextToken();
        ParseCondition(true);
        query_.Options.HasCondition = true;
    }
    ParseDataChangeOptions(true);
    ExpectEndOfStatement("UPDATE");
}

void TQueryParser::ParseDelete() {
    query_.RequestLive = true;
    TExpressionParser& tokenizer = Tokenizer();
    tokenizer.NextToken();
    ExpectKeyword("FROM", "FROM keyword expected, instead found '");
    ExpectName("Table name expected, instead found '");
    TSourceTable& table = AddSourceTable();
    ParseSourceName(table, "Table name expected, instead found '");
    // Everything after the table name is optional in DELETE, so each word that can follow directly
    // is listed; otherwise DELETE FROM t WHERE would name the table WHERE.
    ParseCorrelationName(table, {"WHERE", "NOJOINOPTIMIZE", "COMMIT"}, false);
    if (tokenizer.TokenIs("WHERE")) {
        tokenizer.NextToken();
        ParseCondition(true);
        query_.Options.HasCondition = true;
    }
    ParseDataChangeOptions(false);
    ExpectEndOfStatement("DELETE");
}

}  // namespace koralind::sql
