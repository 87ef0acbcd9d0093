#pragma once

#include <cstdint>
#include <initializer_list>
#include <span>
#include <string>
#include <string_view>

#include "engine/expr/exp_token_stack.h"
#include "sql/engine/data_query.h"

namespace koralind::engine {
class TExpressionParser;
}

namespace koralind::sql {

// The grammar of the SQL dialect over the statement's tokenizer: reads one statement from the
// current token and fills the query with its kind, options and records. There are no reserved
// words: each rule tests the keywords it accepts where it stands, a quoted word is never a
// keyword, and optional clauses are recognised only in their fixed order. Every error is SQL
// error 11949; the first one ends the parse, leaving what was built in the query.
class TQueryParser {
public:
    explicit TQueryParser(TDataQuery& query);

    // Dispatches on the leading keywords (the current token) to the statement's parser.
    void ParseStatement();

private:
    engine::TExpressionParser& Tokenizer() const { return tokenizer_; }

    // ---- clause helpers (clause_parser.cpp) ----
    bool TokenIsName() const;  // a symbol or a string
    bool TokenIsNameOrBracketed() const;
    bool TokenIsAnyOf(std::initializer_list<std::string_view> keywords) const;
    bool TokenIsAnyOf(std::span<const std::string_view> keywords) const;
    // Raises message + the current token's text + "'".
    [[noreturn]] void FailFound(std::string_view message) const;
    // Moves past the keyword; refuses any other token with message.
    void ExpectKeyword(std::string_view keyword, std::string_view message);
    void ExpectChar(char character, std::string_view message);
    void ExpectName(std::string_view message) const;
    void ExpectEndOfStatement(std::string_view statement);
    // One expression clause: context named in the parser's messages, the text of the clause
    // marked, the context cleared again.
    engine::ExpressionPtr ParseClause(std::string_view context, std::uint8_t flags,
                                      std::string_view emptyMessage, bool primaryOnly = false);
    // An integer constant, with one optional sign, gives its value; any other expression 0.
    std::int32_t ParseIntegerClause(std::string_view context, std::string_view emptyMessage);
    std::uint16_t ParseUnsigned16Clause(std::string_view context, std::string_view emptyMessage,
                                        std::string_view what);
    // The text of the one token of an attribute value.
    std::string TakeTokenText();
    void ParseLanguageClause();
    void ParseEncryptedClause();
    void ParseCommitIntervalClause();
    // [MEMORY] name after a check that a name follows; the name is the token's text.
    std::string ParseTargetName(std::string_view firstMessage, bool& inMemory);
    TSourceTable& AddSourceTable(bool atFront = false);
    void ParseSourceName(TSourceTable& table, std::string_view message);

    // ---- statement parsers (select_parser.cpp, data_change_parser.cpp) ----
    void ParseSelect();
    void ParseSelectColumns();
    void ParseSelectColumn(TResultField& column);
    void ParseResultName(TResultField& column);
    void ParseInto();
    void ParseFrom();
    void ParseTableReference();
    bool ParseJoin();
    void ParseCorrelationName(TSourceTable& table,
                              std::initializer_list<std::string_view> stopWords, bool stopAtInsert);
    engine::TExpToken& ParseCondition(bool allowSubSelects);
    void ParseGroupBy();
    void ParseOrderBy();
    template <class Item>
    void ParseColumnItem(Item& item, std::string_view clause);

    void ParseInsert();
    void ParseInsertColumns();
    void ParseInsertValues();
    void ParseInsertSelect();
    void ParseTargetColumn(TUpdateField& target, bool primaryOnly);
    void ParseValue(TUpdateValue& value);
    void ParseUpdate();
    void ParseDelete();
    void ParseDataChangeOptions(bool allowNoAutoInc);

    // ---- data definition parsers (table_definition_parser.cpp) ----
    void ParseCreateTable();
    void ParseCreateIndex();
    void ParseAlterTable();
    void ParseDropTable();
    void ParseDropIndex();
    void ParseColumnList();
    void ParseColumnDefinition(TCreateField& field, bool typeRequired);
    void ParseColumnAttributes(TCreateField& field, bool alter);
    void ParseRedefinedColumn(TCreateField& field);
    void ParseAlteration();
    void ParseIndexOptions(TCreateIndex& index);
    void ParsePrimaryKey(TCreateIndex& index);
    void ParseIndexColumns(TCreateIndex& index, std::string_view closeMessage);
    void ParseIndexColumn(TCreateIndex& index);
    void ParseCompression(TCreateIndex& index);
    void ParseTableOptions(bool alter);
    void ParseIndexName();
    bool BeginsPrimaryKey() const;

    TDataQuery& query_;
    engine::TExpressionParser& tokenizer_;
};

}  // namespace koralind::sql
