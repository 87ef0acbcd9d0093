/*
 * Carries one SQL statement from its text to a result cursor. ParseAt reads the text through one
 * tokenizer into the main query, and ParseSubQuery adds a query for each sub-select met on the
 * way. A sub-select joins the list before its own parse, so inner ones stand behind outer ones,
 * and Prepare and Execute walk backwards to serve the inner ones first. Parameter tokens are
 * borrowed from the queries' trees: values can be bound only after a parse, and the token list is
 * emptied before the queries go.
 */
#include "sql/engine/query_statement.h"

#include <algorithm>
#include <cstring>

#include "engine/base/engine_error.h"
#include "engine/cursor/data_cursor.h"
#include "engine/expr/exp_token.h"
#include "engine/format/field_types.h"
#include "sql/engine/sql_error.h"

namespace koralind::sql {

using namespace engine;

namespace {

constexpr std::string_view kParameterError = "Internal parameter error";

// Copies the bytes because the number follows a one-byte flag and may be unaligned; the caller
// must have checked that four bytes lie at that position.
std::uint32_t ReadU32(std::span<const std::uint8_t> bytes, std::size_t at) {
    std::uint32_t value = 0;
    std::memcpy(&value, bytes.data() + at, sizeof value);
    return value;
}

}  // namespace

// The main query exists from the start, so the setters and MainQuery work before anything is
// parsed.
TQueryStatement::TQueryStatement(TDataDirectory& database) : database_(database), tokenizer_(this) {
    queries_.push_back(std::make_unique<TDataQuery>(*this));
}

TQueryStatement::~TQueryStatement() {
    parameters_.clear();
    while (!queries_.empty()) queries_.pop_back();
}

void TQueryStatement::SetRequestLive(bool value) {
    MainQuery().RequestLive = value;
}

void TQueryStatement::SetMaxRowCount(std::int32_t count) {
    MainQuery().MaxRowCount = count;
}

void TQueryStatement::SetPasswordCallback(TPasswordEvent callback) {
    MainQuery().PasswordCallback = std::move(callback);
}

void TQueryStatement::SetProgressCallback(TQueryProgressEvent callback) {
    MainQuery().ProgressCallback = std::move(callback);
}

// A lone main query that has no kind yet is kept as it is. Otherwise the settings and callbacks
// are taken over before the old queries are destroyed.
void TQueryStatement::RenewQueries() {
    if (queries_.size() == 1 && MainQuery().Kind == qkNone) return;
    auto fresh = std::make_unique<TDataQuery>(*this);
    fresh->RequestLive = MainQuery().RequestLive;
    fresh->MaxRowCount = MainQuery().MaxRowCount;
    fresh->PasswordCallback = std::move(MainQuery().PasswordCallback);
    fresh->ProgressCallback = std::move(MainQuery().ProgressCallback);
    parameters_.clear();
    while (!queries_.empty()) queries_.pop_back();
    queries_.push_back(std::move(fresh));
}

std::size_t TQueryStatement::ParseAt(std::string_view text, std::size_t offset) {
    RenewQueries();
    errorPosition_ = -1;
    const std::string_view rest = text.substr(std::min(offset, text.size()));
    tokenizer_.ErrorCode = errSql;
    tokenizer_.TableName.clear();
    tokenizer_.SourceName.clear();
    try {
        tokenizer_.SetExpression(rest);
        tokenizer_.NextToken();
        parameters_.clear();
        MainQuery().ParseStatement(false);
    } catch (...) {
        // TokenPosition counts from the start of rest, so the offset is added back: a statement
        // begun at 40 that fails at token position 7 reports 47.
        errorPosition_ =
            static_cast<std::int64_t>(std::min(offset, text.size())) + tokenizer_.TokenPosition();
        throw;
    }
    MainQuery().RegisterParameters(parameters_);
    return std::min(offset, text.size()) + static_cast<std::size_t>(tokenizer_.TokenPosition());
}

void TQueryStatement::Parse(std::string_view text, std::size_t& offset) {
    offset = ParseAt(text, offset);
}

void TQueryStatement::Prepare(std::string_view text, std::size_t& offset) {
    // The new offset is held back until every query is planned, so a planning error leaves the
    // caller's offset alone.
    const std::size_t next = ParseAt(text, offset);
    for (auto query = queries_.rbegin(); query != queries_.rend(); ++query) (*query)->Prepare();
    offset = next;
}

int TQueryStatement::SetParams(std::span<const TParamDescriptor> params,
                               const TParamValues& values) {
    for (std::size_t i = 0; i < params.size(); ++i) {
        if (i >= parameters_.size()) RaiseSqlError(kParameterError);
        BindParameter(*parameters_[i], params[i], values);
    }
    return 0;
}

// Every check comes before the token is changed, so a refused slot leaves its token as it was.
void TQueryStatement::BindParameter(TExpToken& token, const TParamDescriptor& param,
                                    const TParamValues& values) const {
    const std::span<const std::uint8_t> buffer = values.Buffer;
    const auto fits = [&](std::size_t bytes) {
        // Subtracting avoids a sum that could overflow: with 16 bytes and offset 12, four remain,
        // so a presence byte plus a four-byte value is refused.
        return param.Offset < buffer.size() && bytes <= buffer.size() - param.Offset;
    };
    if (!fits(1)) RaiseSqlError(kParameterError);
    const bool present = buffer[param.Offset] != 0;
    std::span<const std::uint8_t> value;
    std::int32_t scale = param.Scale;
    if (param.Type == fldBlob) {
        if (!fits(1 + 2 * sizeof(std::uint32_t))) RaiseSqlError(kParameterError);
        const std::uint32_t length = ReadU32(buffer, param.Offset + 1);
        const std::uint32_t slot = ReadU32(buffer, param.Offset + 1 + sizeof(std::uint32_t));
        // For an empty BLOB the slot index is not looked at, so it need not be valid.
        if (length > 0) {
            if (slot >= values.Blobs.size() || length > values.Blobs[slot].size())
                RaiseSqlError(kParameterError);
            value = std::span(values.Blobs[slot]).first(length);
        }
        scale = 0;
    } else {
        if (param.Size < 0 || !fits(1 + static_cast<std::size_t>(param.Size)))
            RaiseSqlError(kParameterError);
        value = buffer.subspan(param.Offset + 1, static_cast<std::size_t>(param.Size));
    }
    token.Type = param.Type;
    token.Subtype = param.Subtype;
    token.SetDataSize(static_cast<std::int32_t>(value.size()));
    token.ClearValue();
    if (!value.empty()) std::memcpy(token.Data(), value.data(), value.size());
    token.Scale = static_cast<std::uint8_t>(scale);
    // A NULL slot must still have its full size, and its bytes are copied like any others; this
    // flag alone marks the value as NULL.
    token.IsNull = !present;
}

TDataCursor* TQueryStatement::Execute() {
    // With three queries this runs index 2, then 1; index 0 is left for the return, as its cursor
    // is the result.
    for (std::size_t i = queries_.size(); i-- > 1;) queries_[i]->Execute();
    return MainQuery().Execute();
}

void TQueryStatement::CopyResultToTable(std::string_view tableName) {
    TDataCursor* result = MainQuery().ResultCursor();
    if (result == nullptr || MainQuery().Kind != qkSelect || !result->IsOpen())
        RaiseSqlError("The statement has no result to copy");
    result->CopyTable(tableName, false, false,
                      result->InMemory() && !MainQuery().SmallResultInMemory);
}

TQueryKind TQueryStatement::StatementType() const {
    return MainQuery().Kind;
}

double TQueryStatement::ExecutionTime() const {
    return MainQuery().ExecutionTime;
}

bool TQueryStatement::ResultIsLive() const {
    return MainQuery().Live;
}

std::int32_t TQueryStatement::RowsAffected() const {
    return MainQuery().RowsAffected;
}

TDataQuery& TQueryStatement::AddSubQuery(std::unique_ptr<TDataQuery> query) {
    queries_.push_back(std::move(query));
    return *queries_.back();
}

TSubQuerySource* TQueryStatement::ParseSubQuery(TExpressionParser& parser, std::uint8_t) {
    // The counter starts at 0, so 64 levels pass and the 65th is refused before it is counted.
    if (subQueryDepth_ >= kMaxSubQueryDepth)
        RaiseSqlError("Sub-select queries nested too deeply in " + parser.SourceName);
    ++subQueryDepth_;
    // The destructor lowers the depth on an exception too; otherwise each failed parse would use
    // up levels for the next one.
    struct LeaveLevel {
        int& depth;
        ~LeaveLevel() { --depth; }
    } leave{subQueryDepth_};
    TDataQuery& query = AddSubQuery(std::make_unique<TDataQuery>(*this));
    // The sub-select's clauses name their own contexts; the outer clause goes on with its own.
    const std::string context = parser.SourceName;
    query.ParseStatement(true);
    parser.SourceName = context;
    return &query;
}

}  // namespace koralind::sql
