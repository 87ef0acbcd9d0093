#pragma once

#include <cstdint>

namespace koralind::engine {

class TExpToken;
class TExpressionParser;

// A parsed sub-select (the right side of IN (SELECT ...)) as the expression language sees it.
// The SQL layer implements it on its query objects, so the engine never links the SQL layer.
// The statement that created it owns it; expression nodes only refer to it.
class TSubQuerySource {
public:
    virtual ~TSubQuerySource() = default;

    // Number of columns of the sub-select's result.
    virtual int ResultColumnCount() const = 0;
    // Gives node the field number, name, type, subtype, size and scale of the first result
    // column; false when it cannot.
    virtual bool BindSubQueryColumn(TExpToken& node) = 0;
    // Restricts the (already executed) result rows to those for which condition holds; the
    // condition compares the outer value with the sub-select's column.
    virtual void SetSubQueryFilter(TExpToken& condition) = 0;
    // Number of result rows under the current sub-query filter.
    virtual std::int64_t ResultRecordCount() = 0;
    // Whether some result row meets condition (as for SetSubQueryFilter). A source that keeps
    // its rows' values at hand answers without filtering its rows again for every test.
    virtual bool HasMatchingRow(TExpToken& condition) {
        SetSubQueryFilter(condition);
        return ResultRecordCount() != 0;
    }
};

// The owner of an expression parser that can hold sub-selects: the SQL statement. It creates
// the sub-query, registers it with itself, marks it as a sub-query and parses the SELECT from
// the parser's current token (the keyword SELECT), returning with the closing ")" current.
class TSubQueryOwner {
public:
    virtual ~TSubQueryOwner() = default;

    virtual TSubQuerySource* ParseSubQuery(TExpressionParser& parser, std::uint8_t flags) = 0;
};

}  // namespace koralind::engine
