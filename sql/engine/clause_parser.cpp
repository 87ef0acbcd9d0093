// What every statement parser shares: keyword and name tests, the "instead found" errors, the
// expression clauses, integer clauses, the language and password clauses and the end of a
// statement. There are no reserved words: each rule tests the keywords it accepts where it
// stands, and a quoted word is never a keyword.

#include <algorithm>
#include <limits>

#include "engine/expr/exp_token.h"
#include "engine/expr/expression_parser.h"
#include "engine/format/field_types.h"
#include "engine/lang/language_table.h"
#include "engine/table/data_directory.h"
#include "sql/engine/data_query.h"
#include "sql/engine/query_parser.h"
#include "sql/engine/query_statement.h"
#include "sql/engine/sql_error.h"

namespace koralind::sql {

using namespace engine;

// A quoted string counts as a name, which lets a name spelled like a keyword be written in quotes.
// An unquoted keyword passes too, so a rule that accepts either must test for the keyword first.
bool TQueryParser::TokenIsName() const {
    const TExpressionParser& tokenizer = Tokenizer();
    return tokenizer.TokenKindIs(tkSymbol) || tokenizer.TokenKindIs(tkString);
}

bool TQueryParser::TokenIsNameOrBracketed() const {
    return TokenIsName() || Tokenizer().TokenKindIs(tkBracketed);
}

bool TQueryParser::TokenIsAnyOf(std::initializer_list<std::string_view> keywords) const {
    return TokenIsAnyOf(std::span(keywords.begin(), keywords.size()));
}

bool TQueryParser::TokenIsAnyOf(std::span<const std::string_view> keywords) const {
    return std::any_of(keywords.begin(), keywords.end(),
                       [&](std::string_view keyword) { return Tokenizer().TokenIs(keyword); });
}

// The message must end with an opening quote, which is closed here after the current token: "...
// instead found '" becomes "... instead found 'FROM'". Call it before moving past the offending
// token. Callers run straight on after it, so it must not return.
void TQueryParser::FailFound(std::string_view message) const {
    RaiseSqlError(std::string(message) + Tokenizer().TokenText() + "'");
}

void TQueryParser::ExpectKeyword(std::string_view keyword, std::string_view message) {
    if (!Tokenizer().TokenIs(keyword)) FailFound(message);
    Tokenizer().NextToken();
}

// A punctuation token's kind is its character code. The cast keeps a code above 127 from turning
// negative where char is signed.
void TQueryParser::ExpectChar(char character, std::string_view message) {
    if (!Tokenizer().TokenKindIs(static_cast<std::uint8_t>(character))) FailFound(message);
    Tokenizer().NextToken();
}

// Unlike ExpectKeyword and ExpectChar this leaves the token in place, because the caller still has
// to read the name, usually with TakeTokenText.
void TQueryParser::ExpectName(std::string_view message) const {
    if (!TokenIsName()) FailFound(message);
}

void TQueryParser::ExpectEndOfStatement(std::string_view statement) {
    // What follows a subquery belongs to the enclosing statement, so it is left for that
    // statement's rules to judge.
    if (query_.IsSubQuery) return;
    TExpressionParser& tokenizer = Tokenizer();
    if (tokenizer.TokenKindIs(';')) {
        // The semicolon is consumed, which leaves the tokenizer on whatever follows this
        // statement.
        tokenizer.NextToken();
        return;
    }
    if (tokenizer.TokenKindIs(tkEnd)) return;
    FailFound("End of " + std::string(statement) + " statement expected, instead found '");
}

// SourceName carries the context while the clause is parsed and is cleared after a successful
// parse. A null node means that no expression was there, and raises emptyMessage, so callers get a
// node that is never null.
ExpressionPtr TQueryParser::ParseClause(std::string_view context, std::uint8_t flags,
                                        std::string_view emptyMessage, bool primaryOnly) {
    TExpressionParser& tokenizer = Tokenizer();
    tokenizer.SourceName = context;
    tokenizer.MarkStart();
    ExpressionPtr node =
        primaryOnly ? tokenizer.ParsePrimary(flags) : tokenizer.ParseExpression(flags);
    if (!node) RaiseSqlError(emptyMessage);
    tokenizer.SourceName.clear();
    return node;
}

// Reads an integer constant with an optional sign. The sign arrives as a unary node above the
// constant, so -5 is opNegate over 5. Anything else, such as a parameter, a NULL or a constant of
// another type, gives 0 rather than an error, and the caller's range check sees that 0.
std::int32_t TQueryParser::ParseIntegerClause(std::string_view context,
                                              std::string_view emptyMessage) {
    TExpressionParser& tokenizer = Tokenizer();
    tokenizer.SourceName = context;
    const ExpressionPtr node = tokenizer.ParseUnary(0);
    if (!node) RaiseSqlError(emptyMessage);
    tokenizer.SourceName.clear();
    const auto isInteger = [](const TExpToken* token) {
        return token != nullptr && token->Kind == ekConstant && token->Type == fldInteger &&
               !token->IsNull && !token->IsParameter;
    };
    if (isInteger(node.get())) return node->Read<std::int32_t>();
    if (node->Kind == ekUnary && isInteger(node->First)) {
        // Widened to 64 bits so that the negation below cannot overflow. For -2147483648 it yields
        // 2147483648, which the cast turns back into -2147483648, a negative number that the
        // callers' range checks reject.
        const std::int64_t value = node->First->Read<std::int32_t>();
        if (node->Operator == opPlusSign) return static_cast<std::int32_t>(value);
        // -(-2147483648) does not fit: the value is refused where it is used.
        if (node->Operator == opNegate)
            return static_cast<std::int32_t>(
                std::max<std::int64_t>(-value, std::numeric_limits<std::int32_t>::min()));
    }
    return 0;
}

std::uint16_t TQueryParser::ParseUnsigned16Clause(std::string_view context,
                                                  std::string_view emptyMessage,
                                                  std::string_view what) {
    const std::int32_t value = ParseIntegerClause(context, emptyMessage);
    // The range is checked before narrowing: 65535 passes, while 65536 would otherwise become 0
    // and -1 would become 65535.
    if (value < 0 || value > std::numeric_limits<std::uint16_t>::max()) {
        RaiseSqlError(std::string(what) + " specified (" + std::to_string(value) +
                      ") is invalid, it must be between 0 and 65535");
    }
    return static_cast<std::uint16_t>(value);
}

// The text is copied before NextToken moves the tokenizer on. The token's kind is not checked, so
// a caller that needs a name calls ExpectName first.
std::string TQueryParser::TakeTokenText() {
    std::string text = Tokenizer().TokenText();
    Tokenizer().NextToken();
    return text;
}

// Reads an optional LANGUAGE name, then an optional SORT name. SORT is looked for only after a
// language, since sort names are checked against the language. The Given flags record that the
// statement itself named a value, which the value alone cannot show.
void TQueryParser::ParseLanguageClause() {
    TExpressionParser& tokenizer = Tokenizer();
    if (!tokenizer.TokenIs("LANGUAGE")) return;
    tokenizer.NextToken();
    const std::string language = tokenizer.TokenText();
    if (!IsLanguageName(language)) {
        RaiseSqlError("Invalid language constant '" + language +
                      "' specified after LANGUAGE keyword");
    }
    // Must be stored before the SORT part, which looks its name up under this LanguageID.
    query_.TableOptions.LanguageID = LanguageIDFromName(language);
    query_.Given.Language = true;
    tokenizer.NextToken();
    if (!tokenizer.TokenIs("SORT")) return;
    tokenizer.NextToken();
    const std::string sort = tokenizer.TokenText();
    if (!IsSortName(query_.TableOptions.LanguageID, sort))
        RaiseSqlError("Invalid sort constant '" + sort + "' specified after SORT keyword");
    query_.TableOptions.SortID = SortIDFromName(query_.TableOptions.LanguageID, sort);
    query_.Given.Sort = true;
    tokenizer.NextToken();
}

void TQueryParser::ParseEncryptedClause() {
    TExpressionParser& tokenizer = Tokenizer();
    if (!tokenizer.TokenIs("ENCRYPTED")) return;
    tokenizer.NextToken();
    ExpectKeyword("WITH", "WITH keyword expected after ENCRYPTED keyword, instead found '");
    query_.TableOptions.Password = TakeTokenText();
    // An empty password turns encryption off, yet Given.Encrypted is still set, so an explicit
    // request for no encryption differs from leaving the clause out.
    query_.TableOptions.Encrypted = !query_.TableOptions.Password.empty();
    query_.Given.Encrypted = true;
}

void TQueryParser::ParseCommitIntervalClause() {
    TExpressionParser& tokenizer = Tokenizer();
    if (!tokenizer.TokenIs("COMMIT")) return;
    tokenizer.NextToken();
    ExpectKeyword("INTERVAL", "INTERVAL keyword expected after COMMIT keyword, instead found '");
    const std::int32_t interval = ParseIntegerClause("commit interval", "Commit interval is empty");
    // This also refuses a clause that is not an integer constant, because ParseIntegerClause
    // returns 0 for it.
    if (interval <= 0) {
        RaiseSqlError("COMMIT INTERVAL specified (" + std::to_string(interval) +
                      ") is invalid, it must be greater than 0");
    }
    query_.TableOptions.CommitInterval = interval;
    query_.Given.CommitInterval = true;
}

// The order is fixed: NOAUTOINC comes before COMMIT INTERVAL. Written after it, or where it is not
// allowed, the word stays the current token for the caller to deal with.
void TQueryParser::ParseDataChangeOptions(bool allowNoAutoInc) {
    if (allowNoAutoInc && Tokenizer().TokenIs("NOAUTOINC")) {
        query_.TableOptions.NoAutoInc = true;
        Tokenizer().NextToken();
    }
    ParseCommitIntervalClause();
}

// inMemory is only ever set to true, so the caller initialises it. firstMessage covers a missing
// MEMORY or name; the second check matters after MEMORY, where a name must still follow. A table
// itself called memory has to be quoted.
std::string TQueryParser::ParseTargetName(std::string_view firstMessage, bool& inMemory) {
    ExpectName(firstMessage);
    if (Tokenizer().TokenIs("MEMORY")) {
        inMemory = true;
        Tokenizer().NextToken();
    }
    ExpectName("Table name expected, instead found '");
    return TakeTokenText();
}

TSourceTable& TQueryParser::AddSourceTable(bool atFront) {
    // The number is the count before insertion plus one, so a third table gets 3 even when it goes
    // to the front. It therefore tells the order of adding, not the position in the list.
    auto table = std::make_unique<TSourceTable>(
        query_, static_cast<std::uint16_t>(query_.SourceTables.size() + 1));
    // Taken before the move empties the pointer. The table stays where it is on the heap, so the
    // reference survives later insertions.
    TSourceTable& added = *table;
    query_.SourceTables.insert(atFront ? query_.SourceTables.begin() : query_.SourceTables.end(),
                               std::move(table));
    return added;
}

void TQueryParser::ParseSourceName(TSourceTable& table, std::string_view message) {
    if (Tokenizer().TokenIs("MEMORY")) {
        table.InMemory = true;
        Tokenizer().NextToken();
    }
    ExpectName(message);
    table.SetTableName(TakeTokenText(), query_.Statement().Database().Path());
}

// After AS any name is taken, even one of the stop words. Without AS a stop word is left unread
// because it starts the next clause: with WHERE among them, "Orders o" gives the name o and
// "Orders WHERE" gives none.
void TQueryParser::ParseCorrelationName(TSourceTable& table,
                                        std::initializer_list<std::string_view> stopWords,
                                        bool stopAtInsert) {
    TExpressionParser& tokenizer = Tokenizer();
    if (tokenizer.TokenIs("AS")) {
        tokenizer.NextToken();
        ExpectName("Symbol or string expected after AS keyword, instead found '");
        table.SetCorrelationName(TakeTokenText());
        return;
    }
    if (!TokenIsName() || TokenIsAnyOf(stopWords)) return;
    // These two words start the clauses read by ParseDataChangeOptions, so here they must not be
    // swallowed as a table's correlation name.
    if (stopAtInsert && TokenIsAnyOf({"NOAUTOINC", "COMMIT"})) return;
    table.SetCorrelationName(TakeTokenText());
}

}  // namespace koralind::sql
