#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "engine/base/engine_error.h"
#include "engine/expr/exp_token_stack.h"
#include "engine/expr/expression_checker.h"
#include "engine/expr/expression_evaluator.h"
#include "engine/expr/expression_parser.h"

namespace koralind::engine::expression_testing {

// A canonical text of a tree: operators in parentheses, columns in brackets, constants tagged
// by type ("i:5", "f:1.5", "s'abc'", "b:1", "NULL", "?"), functions by name with their operands,
// string comparisons with options as "=~" followed by "prefixN" and "ci".
std::string PrintTree(const TExpToken* node);
// The value of a constant or result alone, tagged as above.
std::string PrintValue(const TExpToken& node);

// Parses text as a filter (code 10051, table "t") or as SQL (code 11949) with the given flags
// and requires the whole text to be consumed.
ExpressionPtr ParseText(std::string_view text, std::uint8_t flags = kFilterParseFlags,
                        std::uint16_t code = errFilter);

// A column of the fake table: its name and what the resolver gives a node naming it.
struct FakeColumn {
    std::string name;
    std::uint8_t type;
    std::uint8_t subtype;
    std::int32_t size;
    std::uint8_t scale;
};

// One stored value of a fake row: its bytes in the stored form, or NULL.
struct FakeCell {
    bool null = true;
    std::vector<std::uint8_t> bytes;
};
FakeCell Int(std::int32_t value);
FakeCell Small(std::int16_t value);
FakeCell Word(std::uint16_t value);
FakeCell Bool(bool value);
FakeCell Float(double value);
FakeCell Bcd(std::int64_t stored);
FakeCell Date(std::int32_t dayNumber);
FakeCell Time(std::int32_t msecs);
FakeCell Stamp(double msecs);
FakeCell Text(std::string_view text);  // a string or a memo

// A row: values by column name; a column not named is NULL (zero bytes).
using FakeRow = std::map<std::string, FakeCell>;

// A table of typed columns for the checker and for evaluation (the record is a FakeRow). Names
// match without regard to case; a table name must be empty or "t". Like a filter's resolver, it
// clears the node's table name. It counts its calls, and can be made to fail on one column.
class FakeTable : public TColumnResolver, public TColumnSource {
public:
    explicit FakeTable(std::vector<FakeColumn> columns) : columns_(std::move(columns)) {}

    bool ResolveColumn(TExpToken& node) override;
    void ReadColumn(const void* record, TExpToken& result) override;
    const std::vector<FakeColumn>& Columns() const { return columns_; }
    int resolveCalls = 0;
    std::vector<std::string> reads;  // column names in the order they were read
    std::string failingColumn;       // reading it throws std::runtime_error

private:
    std::vector<FakeColumn> columns_;
};

// The columns most tests use: Name CHAR(30), Code CHAR(20), Amount integer, Small smallint,
// W word, F float, Money money, B DECIMAL(.,2), D date, T time, TS timestamp, Flag boolean,
// Memo memo, Pic graphic BLOB, By BYTES(5), B2 DECIMAL(.,2).
FakeTable& StandardTable();

// Parses and checks text as a filter against table (boolean flag set).
ExpressionPtr CheckText(std::string_view text, TColumnResolver& table = StandardTable(),
                        std::uint8_t flags = kFilterParseFlags, std::uint16_t code = errFilter);

// Parses, checks and evaluates text against a row of the standard table (language 0).
ExpTokenPtr Evaluate(std::string_view text, const FakeRow& row);
// The value of text for row, printed (PrintValue).
std::string EvaluateToText(std::string_view text, const FakeRow& row);

// The engine error raised by action, or a test failure when none is.
struct RaisedError {
    std::uint16_t code = 0;
    std::string message;  // the full message of Errors(0)
};
RaisedError CatchEngineError(const std::function<void()>& action);

}  // namespace koralind::engine::expression_testing
