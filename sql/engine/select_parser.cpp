// SELECT, clause by clause in their fixed order: columns, INTO, FROM with its joins, WHERE,
// GROUP BY, HAVING, ORDER BY, WITH LOCKS, LANGUAGE, ENCRYPTED WITH, NOJOINOPTIMIZE.

#include <charconv>

#include "engine/expr/exp_token.h"
#include "engine/expr/expression_parser.h"
#include "engine/expr/expression_tree.h"
#include "engine/format/field_types.h"
#include "sql/engine/data_query.h"
#include "sql/engine/query_parser.h"
#include "sql/engine/sql_error.h"

namespace koralind::sql {

using namespace engine;

namespace {

// Operators outside these five, ordinary functions included, give akNone, which sends
// ParseSelectColumn on to treat the column as a computed expression.
TAggregateKind AggregateKindOf(std::uint8_t op) {
    switch (op) {
        case opSum:
            return akSum;
        case opMin:
            return akMin;
        case opMax:
            return akMax;
        case opAvg:
            return akAvg;
        case opCount:
            return akCount;
        default:
            return akNone;
    }
}

// Accepts null, so an aggregate's argument can be passed without a check first.
bool IsPlainColumn(const TExpToken* node) {
    return node != nullptr && node->Kind == ekColumn;
}

}  // namespace

// The first NextToken steps past the token that is current on entry. Each optional clause is
// tested by its keyword and leaves the tokenizer on the first token it does not use, so the calls
// must follow the order of the clauses: one written out of order matches no later test and is left
// for ExpectEndOfStatement.
void TQueryParser::ParseSelect() {
    TExpressionParser& tokenizer = Tokenizer();
    tokenizer.NextToken();
    if (tokenizer.TokenIs("ALL")) tokenizer.NextToken();
    if (tokenizer.TokenIs("DISTINCT")) {
        query_.Options.Distinct = true;
        tokenizer.NextToken();
    }
    ParseSelectColumns();
    ParseInto();
    ParseFrom();
    if (tokenizer.TokenIs("WHERE")) {
        tokenizer.NextToken();
        // Joins parsed by ParseFrom may already have put their ON conditions into
        // query_.Condition; the WHERE tree is ANDed to them. Only here are sub-selects allowed.
        ParseCondition(true);
        query_.Options.HasCondition = true;
    }
    ParseGroupBy();
    if (tokenizer.TokenIs("HAVING")) {
        tokenizer.NextToken();
        // Kept apart from Condition because it is evaluated on rows of the result table when
        // groups are folded, not on source rows.
        query_.Having = ParseClause("HAVING clause", pfAggregates, "HAVING clause is empty");
        query_.Options.HasHaving = true;
    }
    ParseOrderBy();
    if (tokenizer.TokenIs("WITH")) {
        tokenizer.NextToken();
        ExpectKeyword("LOCKS", "LOCKS keyword expected after WITH keyword, instead found '");
        query_.Options.WithLocks = true;
    }
    ParseLanguageClause();
    ParseEncryptedClause();
    if (tokenizer.TokenIs("NOJOINOPTIMIZE")) {
        query_.Options.NoJoinOptimize = true;
        tokenizer.NextToken();
    }
    ExpectEndOfStatement("SELECT");
}

// The expression is parsed before the name, so that a written name replaces the default one taken
// from the source column.
void TQueryParser::ParseSelectColumns() {
    while (true) {
        query_.ResultFields.push_back(std::make_unique<TResultField>(query_));
        TResultField& column = *query_.ResultFields.back();
        ParseSelectColumn(column);
        ParseResultName(column);
        if (!Tokenizer().TokenKindIs(',')) return;
        Tokenizer().NextToken();
    }
}

// Sorts a column into one of three forms. T.Price gives Qualifier T and SourceColumn Price;
// SUM(Price) adds Aggregate akSum to a source column; anything else is Computed. SUM(Price * 2) is
// both akSum and Computed, while Price * 2 is Computed alone.
void TQueryParser::ParseSelectColumn(TResultField& column) {
    column.Expression =
        ParseClause("source column expression", pfAggregates | pfAllColumns | pfExtendedPredicates,
                    "Source column expression is empty");
    const TExpToken& node = *column.Expression;
    if (IsPlainColumn(&node)) {
        column.Qualifier = node.TableName;
        column.SetSourceColumn(node.ColumnName);
        return;
    }
    const TAggregateKind aggregate =
        node.Kind == ekFunction ? AggregateKindOf(node.Operator) : akNone;
    if (aggregate != akNone) {
        column.Aggregate = aggregate;
        // The executor calls FinishAverages only when this flag is set.
        if (aggregate == akAvg) query_.Options.AvgUsed = true;
        // The search starts at the argument, since node itself is the aggregate.
        if (HasAggregate(node.First)) RaiseSqlError("Aggregate functions cannot be nested");
        if (IsPlainColumn(node.First)) {
            column.Qualifier = node.First->TableName;
            column.SetSourceColumn(node.First->ColumnName);
            // SetSourceColumn has just named the result after its source. Clearing that keeps
            // SUM(Price) from being called Price; DefaultName stays true, so without a written
            // name the naming is left to the planner.
            column.ResultName.clear();
            return;
        }
    } else if (HasAggregate(&node)) {
        // The top node is no aggregate but one lies below it, as in SUM(Price) + 1.
        RaiseSqlError("Aggregate functions cannot be used within expressions");
    }
    column.Computed = true;
    // Taken before ParseResultName moves the tokenizer over a name.
    column.ExpressionText = Tokenizer().MarkedText();
    query_.Options.ComputedColumn = true;
}

// The name is optional. Without AS, a name token counts as one unless it is INTO or FROM, which
// begin the next clause; after AS that exception does not apply.
void TQueryParser::ParseResultName(TResultField& column) {
    TExpressionParser& tokenizer = Tokenizer();
    if (tokenizer.TokenIs("AS")) {
        tokenizer.NextToken();
        if (!TokenIsNameOrBracketed())
            FailFound("Symbol or string expected after AS keyword, instead found '");
    } else if (!TokenIsNameOrBracketed() || TokenIsAnyOf({"INTO", "FROM"})) {
        return;
    }
    column.SetResultName(TakeTokenText());
    // Of a two-part name only the part after the dot is kept: AS T.Total first stores T, then
    // overwrites it with Total.
    if (!tokenizer.TokenKindIs('.')) return;
    tokenizer.NextToken();
    if (!TokenIsNameOrBracketed())
        FailFound("Symbol or string expected after table correlation name, instead found '");
    column.SetResultName(TakeTokenText());
}

void TQueryParser::ParseInto() {
    TExpressionParser& tokenizer = Tokenizer();
    if (!tokenizer.TokenIs("INTO")) return;
    tokenizer.NextToken();
    if (tokenizer.TokenIs("MEMORY")) {
        tokenizer.NextToken();
        ExpectName("Result table name expected in INTO MEMORY clause, instead found '");
        query_.Options.IntoMemory = true;
    } else {
        ExpectName("Result table name expected in INTO clause, instead found '");
    }
    // A named result table also makes the executor insert rows one by one instead of collecting
    // them in memory.
    query_.TableName = TakeTokenText();
    // A live result is the source table's own cursor, which cannot also be a separate table to
    // write into.
    query_.RequestLive = false;
}

// FROM is the one required clause after the column list. Each table after a comma may have its own
// chain of joins, which the inner loop reads until ParseJoin returns false.
void TQueryParser::ParseFrom() {
    ExpectKeyword("FROM", "FROM keyword expected, instead found '");
    while (true) {
        ParseTableReference();
        while (ParseJoin()) {
        }
        if (!Tokenizer().TokenKindIs(',')) return;
        query_.Options.MultipleTables = true;
        Tokenizer().NextToken();
    }
}

void TQueryParser::ParseTableReference() {
    TSourceTable& table = AddSourceTable();
    ParseSourceName(table, "Table name expected after FROM keyword, instead found '");
    // The listed words can follow a table, so they must not be taken for its correlation name: in
    // FROM Orders WHERE, the table is not called WHERE.
    ParseCorrelationName(table,
                         {"LEFT", "RIGHT", "FULL", "INNER", "JOIN", "WHERE", "ORDER", "GROUP",
                          "HAVING", "WITH", "LANGUAGE", "ENCRYPTED", "NOJOINOPTIMIZE"},
                         query_.SelectOfInsert);
    // Comes last so that the check sees the name written in the statement, if there is one.
    query_.CheckCorrelationName(table);
}

// Returns false with the token untouched when no join starts here. Each accepted form, such as
// JOIN, INNER JOIN or LEFT OUTER JOIN, stops on the word JOIN, which the shared NextToken below
// then passes.
bool TQueryParser::ParseJoin() {
    TExpressionParser& tokenizer = Tokenizer();
    TJoinKind kind = jkInner;
    if (tokenizer.TokenIs("JOIN")) {
        kind = jkInner;
    } else if (tokenizer.TokenIs("INNER")) {
        tokenizer.NextToken();
        if (!tokenizer.TokenIs("JOIN"))
            FailFound("JOIN keyword expected after INNER keyword, instead found '");
        kind = jkInner;
    } else if (tokenizer.TokenIs("LEFT") || tokenizer.TokenIs("RIGHT")) {
        // Remembered now because the next step leaves the keyword, while the error text and the
        // join kind still depend on it.
        const bool left = tokenizer.TokenIs("LEFT");
        tokenizer.NextToken();
        if (tokenizer.TokenIs("OUTER")) tokenizer.NextToken();
        if (!tokenizer.TokenIs("JOIN")) {
            FailFound(left ? "JOIN keyword expected after LEFT or OUTER keyword, instead found '"
                           : "JOIN keyword expected after RIGHT or OUTER keyword, instead found '");
        }
        kind = left ? jkLeft : jkRight;
    } else if (tokenizer.TokenIs("FULL")) {
        RaiseSqlError(
            "Full outer joins are currently not supported in OSTREL SQL SELECT statements");
    } else {
        return false;
    }
    tokenizer.NextToken();
    // The table of a RIGHT JOIN drives it, so it goes before the tables already listed.
    TSourceTable& table = AddSourceTable(kind == jkRight);
    ParseSourceName(table, "Table name expected after JOIN keyword, instead found '");
    // ON has to follow, so it is the only word barred as a correlation name.
    ParseCorrelationName(table, {"ON"}, false);
    query_.CheckCorrelationName(table);
    ExpectKeyword("ON", "ON keyword expected in JOIN clause, instead found '");
    // ParseCondition has already merged the ON tree into query_.Condition and returns its root, so
    // the join kind is marked on this join's part alone and not on earlier conditions.
    TDataQuery::MarkJoinCondition(kind, ParseCondition(false));
    query_.Options.MultipleTables = true;
    // Set for ON as well, so the flag can be true in a statement without WHERE.
    query_.Options.HasCondition = true;
    return true;
}

TExpToken& TQueryParser::ParseCondition(bool allowSubSelects) {
    const std::uint8_t flags =
        pfExtendedPredicates | pfParameters | (allowSubSelects ? pfSubSelects : 0);
    ExpressionPtr condition =
        ParseClause("WHERE or JOIN clause", flags, "WHERE or JOIN clause is empty");
    // The reference is taken before the move empties the pointer; the tree is then owned by
    // query_.Condition, and ParseJoin relies on the reference to mark it.
    TExpToken& added = *condition;
    AndInto(query_.Condition, std::move(condition));
    return added;
}

// Shared by GROUP BY and ORDER BY. An item is filled either by name, leaving ColumnNumber at 0, or
// by number, leaving ColumnName empty.
template <class Item>
void TQueryParser::ParseColumnItem(Item& item, std::string_view clause) {
    TExpressionParser& tokenizer = Tokenizer();
    const std::string expected = "Column name or column number expected in " + std::string(clause) +
                                 " clause, instead found '";
    if (TokenIsNameOrBracketed()) {
        item.ColumnName = TakeTokenText();
        if (!tokenizer.TokenKindIs('.')) return;
        tokenizer.NextToken();
        if (!TokenIsNameOrBracketed()) FailFound(expected);
        // The first name turns out to be the qualifier once a dot follows: for T.Price, T is
        // stored as ColumnName, moved here, and replaced by Price.
        item.Qualifier = std::move(item.ColumnName);
        item.ColumnName = TakeTokenText();
        return;
    }
    if (tokenizer.TokenKindIs(tkInteger)) {
        const std::string text = tokenizer.TokenText();
        const auto [end, error] =
            std::from_chars(text.data(), text.data() + text.size(), item.ColumnNumber);
        // from_chars stops quietly at the first character it cannot use, so the end is compared
        // too. A number too large for 32 bits, such as 3000000000, comes back as an error. Whether
        // the select list has that many columns is not tested here.
        if (error != std::errc{} || end != text.data() + text.size()) FailFound(expected);
        tokenizer.NextToken();
        return;
    }
    FailFound(expected);
}

void TQueryParser::ParseGroupBy() {
    TExpressionParser& tokenizer = Tokenizer();
    if (!tokenizer.TokenIs("GROUP")) return;
    tokenizer.NextToken();
    ExpectKeyword("BY", "BY keyword expected after GROUP keyword, instead found '");
    query_.Options.HasGroupBy = true;
    while (true) {
        query_.GroupByFields.push_back(std::make_unique<TGroupByField>(query_));
        ParseColumnItem(*query_.GroupByFields.back(), "GROUP BY");
        if (!tokenizer.TokenKindIs(',')) return;
        tokenizer.NextToken();
    }
}

// The direction belongs to one item, NOCASE to the whole list. ORDER BY Name DESC, 2 gives Name
// descending and column 2 ascending.
void TQueryParser::ParseOrderBy() {
    TExpressionParser& tokenizer = Tokenizer();
    if (!tokenizer.TokenIs("ORDER")) return;
    tokenizer.NextToken();
    ExpectKeyword("BY", "BY keyword expected after ORDER keyword, instead found '");
    query_.Options.HasOrderBy = true;
    while (true) {
        query_.OrderByFields.push_back(std::make_unique<TOrderByField>(query_));
        TOrderByField& item = *query_.OrderByFields.back();
        ParseColumnItem(item, "ORDER BY");
        // Ascending is the default, so the word is only skipped.
        if (TokenIsAnyOf({"ASC", "ASCENDING"})) {
            tokenizer.NextToken();
        } else if (TokenIsAnyOf({"DESC", "DESCENDING"})) {
            item.Descending = true;
            tokenizer.NextToken();
        }
        // Leaves the loop instead of returning, because NOCASE may follow the last item.
        if (!tokenizer.TokenKindIs(',')) break;
        tokenizer.NextToken();
    }
    if (tokenizer.TokenIs("NOCASE")) {
        query_.Options.OrderByNoCase = true;
        tokenizer.NextToken();
    }
}

}  // namespace koralind::sql
