// libFuzzer harness of the expression language: random text goes through the parser, the checker,
// preparation and evaluation. Parse and check errors (engine errors) and literal conversion
// errors are the expected answers to bad text; anything else (a crash, a sanitizer report, another
// exception, a node not returned to the pool) is a fault.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>

#include "engine/base/engine_error.h"
#include "engine/expr/exp_token_stack.h"
#include "engine/expr/expression_checker.h"
#include "engine/expr/expression_evaluator.h"
#include "engine/expr/expression_parser.h"
#include "engine/expr/expression_prepare.h"
#include "engine/expr/expression_tree.h"
#include "engine/format/field_types.h"
#include "platform/convert_error.h"

namespace {

using namespace koralind::engine;

// One column of the made-up table, holding the values ResolveColumn copies into an expression
// node.
struct Column {
    const char* name;
    std::uint8_t type;
    std::uint8_t subtype;
    std::int32_t size;
    std::uint8_t scale;
};

// The order matters: a column's field number is its place here counted from 1, so Name is 1 and
// Flag is 11.
constexpr Column kColumns[] = {
    {"Name", fldString, 0, 31, 0},   {"Amount", fldInteger, 0, 4, 0},
    {"Small", fldSmallInt, 0, 2, 0}, {"W", fldWord, 0, 2, 0},
    {"F", fldFloat, 0, 8, 0},        {"Money", fldFloat, fldstMoney, 8, 0},
    {"B", fldBCD, 0, 8, 2},          {"D", fldDate, 0, 4, 0},
    {"T", fldTime, 0, 4, 0},         {"TS", fldTimestamp, 0, 8, 0},
    {"Flag", fldBoolean, 0, 2, 0},   {"Memo", fldBlob, fldstMemo, 10, 0},
    {"Pic", fldBlob, 26, 10, 0},     {"By", fldBytes, 0, 5, 0},
};

// Every column resolves; values come from the fuzz input's first bytes.
class FuzzTable : public TColumnResolver, public TColumnSource {
public:
    // Only a view is kept, so the text must outlive the table; in Run both last for the whole
    // call.
    explicit FuzzTable(std::string_view seed) : seed_(seed) {}

    // Fills the node from the first entry whose name matches. An unknown name returns false and
    // leaves the node untouched.
    bool ResolveColumn(TExpToken& node) override {
        for (std::size_t i = 0; i < std::size(kColumns); ++i) {
            if (!SameKeyword(node.ColumnName, kColumns[i].name)) continue;
            node.FieldNumber = static_cast<std::int16_t>(i + 1);
            node.Type = kColumns[i].type;
            node.Subtype = kColumns[i].subtype;
            node.Size = kColumns[i].size;
            node.Scale = kColumns[i].scale;
            node.TableName.clear();
            return true;
        }
        return false;
    }

    // Ignores the record pointer and builds the value from at most 16 bytes of the expression's
    // own text, so one input always gives the same values.
    void ReadColumn(const void*, TExpToken& result) override {
        const std::size_t length = std::min<std::size_t>(seed_.size(), 16);
        result.SetCapacity(static_cast<std::int32_t>(length) + 1);
        result.ClearValue();
        if (result.Type == fldString || result.Type == fldBlob) {
            for (std::size_t i = 0; i < length; ++i) {
                // A zero byte becomes 'x', so the copied text holds no zero before its end.
                result.Data()[i] = seed_[i] == 0 ? 'x' : static_cast<std::uint8_t>(seed_[i]);
            }
            // A blob's size follows the value just made, not the table's 10: ten bytes of text
            // give 11.
            if (result.Type == fldBlob) result.Size = static_cast<std::int32_t>(length) + 1;
        } else {
            // Other types take up to eight raw bytes as they come, so a number can have any bit
            // pattern.
            std::memcpy(result.Data(), seed_.data(), std::min<std::size_t>(length, 8));
        }
        // The first byte's lowest bit decides null: text starting with "A" (65) makes every column
        // read null, with "B" (66) none. Empty text gives no nulls.
        result.IsNull = !seed_.empty() && (seed_[0] & 1) != 0;
    }

private:
    std::string_view seed_;
};

// The first input byte picks the set: even takes the filter flags, odd the wider set.
constexpr std::uint8_t kFlagSets[] = {
    kFilterParseFlags, pfAggregates | pfAllColumns | pfExtendedPredicates | pfParameters};

void Run(std::string_view text, std::uint8_t flags) {
    FuzzTable table(text);
    TExpressionParser parser;
    parser.ErrorCode = errFilter;
    parser.TableName = "t";
    parser.SourceName = std::string(kFilterSourceName);
    parser.SetExpression(text);
    parser.NextToken();
    ExpressionPtr tree = parser.ParseExpression(flags);
    CheckExpression(errFilter, "t", kFilterSourceName, true, &table, nullptr, *tree);
    ExpressionPtr copy = CopyExpression(tree.get());
    // An abort, unlike an exception, cannot be swallowed by the catch clauses of the caller.
    if (!SameExpression(tree.get(), copy.get())) std::abort();
    // The text's length switches the last two arguments: 6 sets both, 4 the first, 9 the second, 7
    // neither.
    ExpressionPtr prepared =
        PrepareExpression(*tree, &table, 0, 0, text.size() % 2 == 0, text.size() % 3 == 0);
    EvaluateExpression(*tree, nullptr, &table, 0, 0);
    EvaluateExpression(*prepared, nullptr, &table, 0, 0);
    // After the release no smart pointer owns the copy, so it has to be freed by hand below.
    TExpToken* raw = copy.release();
    RemoveNullComparisons(raw);
    FreeExpression(raw);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    // The flag byte must exist; a single byte is enough and runs with empty text.
    if (size == 0) return 0;
    const std::uint8_t flags = kFlagSets[data[0] % std::size(kFlagSets)];
    const std::string_view text(reinterpret_cast<const char*>(data) + 1, size - 1);
    try {
        Run(text, flags);
    } catch (const EOSTRELEngineError&) {
    } catch (const koralind::platform::EConvertError&) {
    }
    return 0;
}
