/*
 * Supplies the expression tests with a way from text to tree to value and back to text. ParseText
 * builds a tree, CheckText resolves and checks it against a FakeTable, and Evaluate runs the
 * result on a FakeRow, whose cells hold raw bytes that ReadColumn copies into the evaluator's
 * node. PrintTree and PrintValue turn trees and results into the compact strings that tests
 * compare, so a change to their format changes expected text wherever it is used. StandardTable is
 * one object shared by its callers, and its counters and logs carry over from one use to the next.
 */
#include "tests/engine/expr/expression_test_support.h"

#include <gtest/gtest.h>

#include <charconv>
#include <cstring>
#include <map>
#include <stdexcept>
#include <vector>

#include "engine/expr/constant_list.h"
#include "engine/format/field_types.h"

namespace koralind::engine::expression_testing {

namespace {

const std::map<int, std::string>& OperatorNames() {
    // Some texts serve two operators, such as "-" for opNegate and opSubtract, or "IN" for opIn
    // and opInSubSelect. Negation and subtraction are still told apart by shape, since a unary
    // node prints as "(- x)" and a binary one as "(x - y)".
    static const std::map<int, std::string> names = {
        {opEqual, "="},
        {opNotEqual, "<>"},
        {opGreater, ">"},
        {opLess, "<"},
        {opGreaterEqual, ">="},
        {opLessEqual, "<="},
        {opNot, "NOT"},
        {opAnd, "AND"},
        {opOr, "OR"},
        {opNegate, "-"},
        {opPlusSign, "+"},
        {opAdd, "+"},
        {opSubtract, "-"},
        {opMultiply, "*"},
        {opDivide, "/"},
        {opSum, "SUM"},
        {opCount, "COUNT"},
        {opMin, "MIN"},
        {opMax, "MAX"},
        {opAvg, "AVG"},
        {opLike, "LIKE"},
        {opIn, "IN"},
        {opInSubSelect, "IN"},
        {opUpper, "UPPER"},
        {opLower, "LOWER"},
        {opBetween, "BETWEEN"},
        {opNotBetween, "NOT BETWEEN"},
        {opNotLike, "NOT LIKE"},
        {opNotIn, "NOT IN"},
        {opNotInSubSelect, "NOT IN"},
        {opSubstring, "SUBSTRING"},
        {opReplace, "REPLACE"},
        {opPos, "POS"},
        {opOccurs, "OCCURS"},
        {opTrimLeading, "TRIM LEADING"},
        {opTrimTrailing, "TRIM TRAILING"},
        {opTrimBoth, "TRIM BOTH"},
        {opCast, "CAST"},
        {opExtractYear, "EXTRACT YEAR"},
        {opExtractMonth, "EXTRACT MONTH"},
        {opExtractDay, "EXTRACT DAY"},
        {opExtractDayOfWeek, "EXTRACT DAYOFWEEK"},
        {opExtractHour, "EXTRACT HOUR"},
        {opExtractMinute, "EXTRACT MINUTE"},
        {opExtractSecond, "EXTRACT SECOND"},
        {opIf, "IF"},
        {opAbs, "ABS"},
        {opRound, "ROUND"},
    };
    return names;
}

std::string OperatorName(std::uint8_t op) {
    // An operator without an entry prints as "op" and its number, so a mismatch still shows which
    // one it was instead of failing inside the printer.
    auto found = OperatorNames().find(op);
    return found == OperatorNames().end() ? "op" + std::to_string(op) : found->second;
}

std::string FloatText(double value) {
    char buffer[64];
    // Without a precision, to_chars writes the shortest text that reads back as the same double,
    // so 2.0 prints as "2" and 2.7 as "2.7". It adds no terminating zero, which is why the string
    // is cut at result.ptr.
    auto result = std::to_chars(buffer, buffer + sizeof buffer, value);
    return std::string(buffer, result.ptr);
}

// The operands after First, following the Second links of list items and argument chains.
std::vector<const TExpToken*> Chain(const TExpToken* node) {
    // The pointers are borrowed from the tree and must not outlive it. A null start gives an empty
    // list.
    std::vector<const TExpToken*> items;
    for (; node != nullptr; node = node->Second) items.push_back(node);
    return items;
}

std::string PrintFunction(const TExpToken* node) {
    std::string text = OperatorName(node->Operator) + "(";
    std::vector<std::string> parts;
    // Arguments print in the order First, the Second chain, Third, with absent ones skipped.
    // SUBSTRING(Name FROM 2 FOR 3) comes out as "SUBSTRING([Name], i:2, i:3)".
    if (node->First) parts.push_back(PrintTree(node->First));
    for (const TExpToken* item : Chain(node->Second)) parts.push_back(PrintTree(item));
    if (node->Third) parts.push_back(PrintTree(node->Third));
    for (std::size_t i = 0; i < parts.size(); ++i) text += (i ? ", " : "") + parts[i];
    // The target type of a CAST is held in the node itself and not among its operands, so it is
    // added here. The type prints as its number, and a subtype follows after a slash only when it
    // is not zero.
    if (node->Operator == opCast) {
        text += " AS t" + std::to_string(node->Type);
        if (node->Subtype) text += "/" + std::to_string(node->Subtype);
    }
    return text + ")";
}

// A list of constants prints as the chain of nodes the parser would have made for it.
std::string PrintConstants(const TConstantList& items) {
    std::string text;
    // One scratch node serves the whole list. Each Load overwrites it, so its text has to be taken
    // before the next turn.
    ExpTokenPtr constant = NewExpToken();
    for (std::size_t i = 0; i < items.Count(); ++i) {
        items.Load(i, *constant);
        const std::string value = PrintValue(*constant);
        text += (i ? ", " : "");
        // A sign kept beside the constant prints as the unary node it stands for, for example "(-
        // i:3)", while a value that is itself negative prints as "i:-3".
        text +=
            items.Sign(i) == opNone ? value : "(" + OperatorName(items.Sign(i)) + " " + value + ")";
    }
    return text;
}

std::string PrintPredicate(const TExpToken* node) {
    std::string text = "(" + PrintTree(node->First) + " " + OperatorName(node->Operator) + " ";
    switch (node->Operator) {
        case opIn:
        case opNotIn: {
            text += "(";
            // An IN list is held either as packed Constants or as a chain of nodes on Second. Both
            // print alike, so expected text does not show which form a tree uses.
            if (node->Constants != nullptr) return text + PrintConstants(*node->Constants) + "))";
            const auto items = Chain(node->Second);
            for (std::size_t i = 0; i < items.size(); ++i) {
                text += (i ? ", " : "") + PrintTree(items[i]);
            }
            return text + "))";
        }
        case opBetween:
        case opNotBetween:
            // The lower bound is the second operand and the upper bound hangs on the lower one's
            // own Second link, so both must be present here.
            return text + PrintTree(node->Second) + " AND " + PrintTree(node->Second->Second) + ")";
        default:
            return text + PrintTree(node->Second) + ")";
    }
}

}  // namespace

std::string PrintValue(const TExpToken& node) {
    // The order of these tests matters: a parameter prints as "?" whatever its type or value, and
    // only a null without a type prints as plain "NULL". A typed null goes on to the switch and
    // gets "(null)" after its stored value.
    if (node.IsParameter) return "?";
    if (node.IsNull && node.Type == fldUnknown) return "NULL";
    std::string text;
    switch (node.Type) {
        case fldString:
            text = "s'" + std::string(node.String()) + "'";
            break;
        case fldBlob:
            text = "m'" + std::string(node.String()) + "'";
            break;
        case fldBoolean:
            text = "b:" + std::to_string(node.Read<std::int16_t>());
            break;
        case fldSmallInt:
            text = "si:" + std::to_string(node.Read<std::int16_t>());
            break;
        case fldInteger:
            text = "i:" + std::to_string(node.Read<std::int32_t>());
            break;
        case fldWord:
            text = "w:" + std::to_string(node.Read<std::uint16_t>());
            break;
        case fldFloat:
            text = "f:" + FloatText(node.Read<double>());
            break;
        case fldBCD:
            // Prints the stored integer, not the decimal it represents, so 1.00 with two decimals
            // shows as "bcd:1002". Dates likewise show as bare day numbers and timestamps as
            // milliseconds.
            text = "bcd:" + std::to_string(node.Read<std::int64_t>());
            break;
        case fldDate:
            text = "d:" + std::to_string(node.Read<std::int32_t>());
            break;
        case fldTime:
            text = "t:" + std::to_string(node.Read<std::int32_t>());
            break;
        case fldTimestamp:
            text = "ts:" + FloatText(node.Read<double>());
            break;
        default:
            text = "type" + std::to_string(node.Type);
    }
    return node.IsNull ? text + "(null)" : text;
}

std::string PrintTree(const TExpToken* node) {
    if (node == nullptr) return "nil";
    switch (node->Kind) {
        case ekConstant:
            return PrintValue(*node);
        case ekColumn:
            // The table name appears only while the node still carries one. FakeTable clears it on
            // resolving, so checked columns print as "[Name]" even if the text wrote t.Name.
            return "[" + (node->TableName.empty() ? "" : node->TableName + ".") + node->ColumnName +
                   "]";
        case ekSubSelect:
            return "SELECT";
        case ekUnary:
            return "(" + OperatorName(node->Operator) + " " + PrintTree(node->First) + ")";
        case ekBinary:
            return "(" + PrintTree(node->First) + " " + OperatorName(node->Operator) + " " +
                   PrintTree(node->Second) + ")";
        case ekStringComparison:
            return "(" + PrintTree(node->First) + " " + OperatorName(node->Operator) + "~" +
                   (node->PrefixLength ? "prefix" + std::to_string(node->PrefixLength) : "") +
                   (node->CaseInsensitive ? "ci" : "") + " " + PrintTree(node->Second) + ")";
        case ekFunction:
            return PrintFunction(node);
        case ekPredicate:
            return PrintPredicate(node);
        default:
            return "kind" + std::to_string(node->Kind);
    }
}

ExpressionPtr ParseText(std::string_view text, std::uint8_t flags, std::uint16_t code) {
    TExpressionParser parser;
    parser.ErrorCode = code;
    parser.TableName = code == errFilter ? "t" : "";
    parser.SourceName = code == errFilter ? std::string(kFilterSourceName) : "WHERE clause";
    parser.SetExpression(text);
    // The first token has to be read before ParseExpression is called, as parsing starts from the
    // current token.
    parser.NextToken();
    ExpressionPtr tree = parser.ParseExpression(flags);
    // ParseExpression can stop early without an error, so leftover text is caught here. The check
    // does not end the test, and the tree parsed so far is still returned.
    EXPECT_TRUE(parser.TokenKindIs(tkEnd))
        << "stopped at '" << parser.TokenText() << "' in " << text;
    return tree;
}

bool FakeTable::ResolveColumn(TExpToken& node) {
    // Counted before any test, so failed lookups are included.
    ++resolveCalls;
    if (!node.TableName.empty() && !SameKeyword(node.TableName, "t")) return false;
    for (std::size_t i = 0; i < columns_.size(); ++i) {
        const FakeColumn& column = columns_[i];
        if (!SameKeyword(column.name, node.ColumnName)) continue;
        // Field numbers start at 1 and follow the order of the columns; ReadColumn subtracts the 1
        // again. The node is written to only once a column matches, so a failed lookup leaves it
        // unchanged.
        node.FieldNumber = static_cast<std::int16_t>(i + 1);
        node.Type = column.type;
        node.Subtype = column.subtype;
        node.Size = column.size;
        node.Scale = column.scale;
        node.TableName.clear();
        return true;
    }
    return false;
}

namespace {

// Stores the value's bytes in the machine's own order, at the exact width of T. That width must
// match what the column's type is later read as.
template <class T>
FakeCell Cell(T value) {
    FakeCell cell{false, std::vector<std::uint8_t>(sizeof(T))};
    std::memcpy(cell.bytes.data(), &value, sizeof(T));
    return cell;
}

}  // namespace

FakeCell Int(std::int32_t value) {
    return Cell(value);
}
FakeCell Small(std::int16_t value) {
    return Cell(value);
}
FakeCell Word(std::uint16_t value) {
    return Cell(value);
}
FakeCell Bool(bool value) {
    // The type is named because the conditional yields an int, which would otherwise make a
    // four-byte cell where booleans are read as 16 bits.
    return Cell<std::int16_t>(value ? 1 : 0);
}
FakeCell Float(double value) {
    return Cell(value);
}
// Takes the number already in stored form and converts nothing: for 2.00 pass 2002.
FakeCell Bcd(std::int64_t stored) {
    return Cell(stored);
}
FakeCell Date(std::int32_t dayNumber) {
    return Cell(dayNumber);
}
FakeCell Time(std::int32_t msecs) {
    return Cell(msecs);
}
FakeCell Stamp(double msecs) {
    return Cell(msecs);
}
FakeCell Text(std::string_view text) {
    FakeCell cell{false, std::vector<std::uint8_t>(text.begin(), text.end())};
    // The terminating zero is part of the cell, so empty text still makes a cell of one byte and
    // is distinct from NULL.
    cell.bytes.push_back(0);
    return cell;
}

void FakeTable::ReadColumn(const void* record, TExpToken& result) {
    // Relies on ResolveColumn having set FieldNumber. A zero turns into a huge index, which at()
    // rejects with an exception.
    const FakeColumn& column = columns_.at(static_cast<std::size_t>(result.FieldNumber - 1));
    // Logged before the possible failure, so the read that throws is in the list as well. The
    // exception below is a plain runtime_error, which CatchEngineError does not catch.
    reads.push_back(column.name);
    if (column.name == failingColumn) throw std::runtime_error("column read failed");
    // The record must point to a FakeRow, as nothing can check the cast. Cells are found under the
    // column's declared name, whatever spelling the expression used.
    const FakeRow& row = *static_cast<const FakeRow*>(record);
    const auto found = row.find(column.name);
    if (found == row.end() || found->second.null) {
        result.IsNull = true;
        result.ClearValue();
        return;
    }
    const std::vector<std::uint8_t>& bytes = found->second.bytes;
    // Room is made before the copy, one byte more than the cell holds, since the node may have had
    // less capacity until now.
    result.SetCapacity(static_cast<std::int32_t>(bytes.size()) + 1);
    result.ClearValue();
    std::memcpy(result.Data(), bytes.data(), bytes.size());
    // A blob's Size is the cell's byte count, so a Text("ab") cell gives 3 with its terminator.
    if (column.type == fldBlob) result.Size = static_cast<std::int32_t>(bytes.size());
    result.IsNull = false;
}

FakeTable& StandardTable() {
    // Each entry gives name, type, subtype, size and scale. Position decides the field number, so
    // Name is 1 and Amount is 3, and a column inserted in the middle renumbers those after it.
    static FakeTable table({
        {"Name", fldString, 0, 31, 0},
        {"Code", fldString, 0, 21, 0},
        {"Amount", fldInteger, 0, 4, 0},
        {"Small", fldSmallInt, 0, 2, 0},
        {"W", fldWord, 0, 2, 0},
        {"F", fldFloat, 0, 8, 0},
        {"Money", fldFloat, fldstMoney, 8, 0},
        {"B", fldBCD, 0, 8, 2},
        {"D", fldDate, 0, 4, 0},
        {"T", fldTime, 0, 4, 0},
        {"TS", fldTimestamp, 0, 8, 0},
        {"Flag", fldBoolean, 0, 2, 0},
        {"Memo", fldBlob, fldstMemo, 10, 0},
        {"Pic", fldBlob, fldstGraphic, 10, 0},
        {"By", fldBytes, 0, 5, 0},
        {"B2", fldBCD, 0, 8, 2},
    });
    return table;
}

ExpressionPtr CheckText(std::string_view text, TColumnResolver& table, std::uint8_t flags,
                        std::uint16_t code) {
    ExpressionPtr tree = ParseText(text, flags, code);
    const bool filter = code == errFilter;
    // The names passed here match those ParseText gave the parser for the same code, so both
    // stages describe the expression's source alike.
    CheckExpression(code, filter ? "t" : "", filter ? kFilterSourceName : "WHERE clause", true,
                    &table, nullptr, *tree);
    return tree;
}

ExpTokenPtr Evaluate(std::string_view text, const FakeRow& row) {
    ExpressionPtr tree = CheckText(text);
    // Runs the tree as checked, without PrepareExpression. The row's address becomes the record
    // that ReadColumn casts back.
    return EvaluateExpression(*tree, &row, &StandardTable(), 0, 0);
}

std::string EvaluateToText(std::string_view text, const FakeRow& row) {
    return PrintValue(*Evaluate(text, row));
}

RaisedError CatchEngineError(const std::function<void()>& action) {
    try {
        action();
    } catch (const EOSTRELEngineError& error) {
        // Reports the first error only. Exceptions of other types pass through to the caller, and
        // an action that raises nothing fails the test and yields an empty result.
        return {error.ErrorCode(), error.Errors(0).Message};
    }
    ADD_FAILURE() << "no engine error raised";
    return {};
}

}  // namespace koralind::engine::expression_testing
