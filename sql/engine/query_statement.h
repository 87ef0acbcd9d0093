#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "engine/cursor/data_cursor_events.h"
#include "engine/expr/expression_parser.h"
#include "engine/expr/sub_query_source.h"
#include "sql/engine/data_query.h"
#include "sql/engine/sql_heap_object.h"

namespace koralind::engine {
class TDataCursor;
class TDataDirectory;
}  // namespace koralind::engine

namespace koralind::sql {

// Deepest nesting of sub-selects a statement may have: each level parses on the stack.
inline constexpr int kMaxSubQueryDepth = 64;

// Where one parameter value lies in the value buffer and what it is.
struct TParamDescriptor {
    std::uint16_t FieldNumber = 0;
    std::string Name;
    std::uint8_t Type = 0;
    std::uint8_t Subtype = 0;
    std::int32_t Size = 0;
    std::uint8_t Scale = 0;
    std::size_t Offset = 0;  // of the value's slot in the buffer
};

// The values bound to a statement's parameters. Each slot of the buffer begins with a presence
// byte (1 a value, 0 NULL) and holds the value in its stored form after it; a BLOB slot holds a
// 32-bit length and the 32-bit index of the value's bytes in Blobs instead.
struct TParamValues {
    std::span<const std::uint8_t> Buffer;
    std::span<const std::vector<std::uint8_t>> Blobs;
};

// One SQL statement as the query component and the script runner hold it: the tokenizer, the
// main query (always the first of the query list), every sub-query that parsing created (the
// SELECT of INSERT ... SELECT, each sub-select of a condition) and the "?" parameter tokens.
class TQueryStatement : public engine::TSubQueryOwner, public TSqlHeapObject {
public:
    explicit TQueryStatement(engine::TDataDirectory& database);
    // The queries from the last to the first, then the parameter list and the tokenizer.
    ~TQueryStatement() override;
    TQueryStatement(const TQueryStatement&) = delete;
    TQueryStatement& operator=(const TQueryStatement&) = delete;

    void SetRequestLive(bool value);
    void SetMaxRowCount(std::int32_t count);  // -1: no limit
    void SetPasswordCallback(engine::TPasswordEvent callback);
    void SetProgressCallback(TQueryProgressEvent callback);

    // Parses and prepares the first statement found at offset in text (which ends at its first
    // zero byte) and moves offset to where the next statement begins: past the ";" that ends
    // it, or to the end of the text. After an error the offset is unchanged and ErrorPosition
    // tells where parsing stopped.
    void Prepare(std::string_view text, std::size_t& offset);
    // Prepare without planning: the statement is parsed and its parameters collected.
    void Parse(std::string_view text, std::size_t& offset);
    // Binds values to the parameter tokens in order; 0. More values than tokens, or a slot
    // outside the buffer, raise "Internal parameter error" (11949); nothing beyond is bound.
    int SetParams(std::span<const TParamDescriptor> params, const TParamValues& values);
    // Runs the sub-queries from the last to the second, then the main query; the main query's
    // result cursor (nil for statements other than SELECT).
    engine::TDataCursor* Execute();
    // Copies the main query's current result into a new table of that name.
    void CopyResultToTable(std::string_view tableName);

    // The main query's kind (0 before a parse), execution time in seconds, whether its result
    // is a source cursor itself, and the rows it affected.
    TQueryKind StatementType() const;
    double ExecutionTime() const;
    bool ResultIsLive() const;
    std::int32_t RowsAffected() const;
    // Offset in the whole text of the token at which the last Prepare or Parse failed; -1 when
    // it did not fail while parsing.
    std::int64_t ErrorPosition() const { return errorPosition_; }

    TDataQuery& AddSubQuery(std::unique_ptr<TDataQuery> query);
    // engine::TSubQueryOwner: parses a sub-select from the tokenizer's SELECT keyword.
    engine::TSubQuerySource* ParseSubQuery(engine::TExpressionParser& parser,
                                           std::uint8_t flags) override;

    engine::TDataDirectory& Database() const { return database_; }
    engine::TExpressionParser& Tokenizer() { return tokenizer_; }
    TDataQuery& MainQuery() const { return *queries_.front(); }
    const std::vector<std::unique_ptr<TDataQuery>>& Queries() const { return queries_; }
    const std::vector<engine::TExpToken*>& Parameters() const { return parameters_; }

private:
    // A statement prepared again starts from a new main query that keeps the caller's settings.
    void RenewQueries();
    // Steps shared by Prepare and Parse; the offset of the next statement in text.
    std::size_t ParseAt(std::string_view text, std::size_t offset);
    void BindParameter(engine::TExpToken& token, const TParamDescriptor& param,
                       const TParamValues& values) const;

    // Sub-selects being parsed, one inside the other.
    int subQueryDepth_ = 0;
    engine::TDataDirectory& database_;
    engine::TExpressionParser tokenizer_;
    std::vector<std::unique_ptr<TDataQuery>> queries_;
    std::vector<engine::TExpToken*> parameters_;  // the tokens belong to the queries' trees
    std::int64_t errorPosition_ = -1;
};

}  // namespace koralind::sql
