#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "engine/expr/exp_token.h"

namespace koralind::engine {

class TDataFile;

// The comparisons of a column with a constant that a filter's condition joins by AND from its
// top, tested straight on the record's bytes: a scan settles most records without building the
// evaluator's value nodes. Only comparisons whose verdict is provably the evaluator's are taken:
// an integer column (SMALLINT, INTEGER, WORD) against an integer constant, and a text column
// against a text constant when the cursor compares texts by their bytes (language 0, the
// comparison not partial; ignoring case only "=" and "<>" with a constant of ASCII alone). A
// NULL column gets the evaluator's own verdict, worked out once. Every other part of the
// condition stays the evaluator's.
class TRecordComparisons {
public:
    // tree may be null (a callback filter): then nothing is taken.
    TRecordComparisons(const TExpToken* tree, const TDataFile& file, std::uint16_t language,
                       std::uint16_t sort);

    // False when a comparison taken fails on the record, and with it the whole condition.
    bool AllHold(const std::uint8_t* record) const;
    // The condition is nothing but the comparisons taken: AllHold is its verdict.
    bool Complete() const { return !leftToEvaluator_; }

private:
    struct TComparison {
        std::uint8_t Operator = 0;
        std::uint8_t FieldType = 0;
        std::int32_t Offset = 0;  // of the column's null flag in the record
        std::int32_t Size = 0;    // stored bytes after the flag
        std::int64_t Number = 0;
        std::string Text;
        bool IgnoreCase = false;
        bool NullHolds = false;
    };

    void Take(const TExpToken& node, const TDataFile& file, std::uint16_t language,
              std::uint16_t sort);
    bool TakeComparison(const TExpToken& node, const TDataFile& file, std::uint16_t language,
                        std::uint16_t sort);
    static bool Holds(const TComparison& comparison, const std::uint8_t* record);

    std::vector<TComparison> comparisons_;
    bool leftToEvaluator_ = false;
};

}  // namespace koralind::engine
