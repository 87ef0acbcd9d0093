#pragma once

#include <cstdint>
#include <optional>
#include <utility>

#include "engine/cursor/filter.h"
#include "engine/cursor/filter_columns.h"
#include "engine/cursor/filter_keys.h"
#include "engine/index/index_walker.h"

namespace koralind::engine {

class TDataCursor;
class TRecordComparisons;
class TRecordsBitmap;

// Index optimisation of a cursor's conditions: how far a condition can be answered through
// index leaves (its level), and the resolution of a filter into the set of records that pass.
//
// Resolution invariant: a node resolved with candidates C leaves a set R such that R ∩ C holds
// exactly the active records of C that pass the node. A node answered through an index is exact
// for every record; a scan under AND reads only C; NOT complements, AND narrows the candidates
// of its right operand to what its left one passed.
//
// Whatever path a node takes, its verdict for a record is the evaluator's: the records whose
// column is NULL are settled by evaluating the node for a NULL column, since the evaluator's
// ordering comparisons look at a NULL's zero bytes while the keys keep NULLs apart.
class TFilterResolver {
public:
    // filter may be null for level computations.
    TFilterResolver(TDataCursor& cursor, TFilter* filter);

    std::uint8_t Level(std::uint8_t parentOperator, TExpToken& node, bool countKeys,
                       TNodeLevels* levels);

    // bits comes in holding the candidates and leaves holding the passing records (deleted
    // records may keep their bits). Changed: a read met another user's change; start over.
    // The filter is left with the key ranges that bound the records it passes: those of the
    // conditions joined by AND from the top that were marked through an index as one range and
    // that a NULL column does not meet.
    TWalk Resolve(TRecordsBitmap& bits);
    // The filter's verdict on one record buffer.
    bool Passes(const std::uint8_t* record, std::int32_t recordNumber);

private:
    std::uint8_t NodeLevel(std::uint8_t parentOperator, TExpToken& node, bool countKeys,
                           TNodeLevels* levels);
    bool TooManyKeys(const TExpToken& node);
    // node is an AND whose better-resolved operand is first.
    void GatherUnindexed(TExpToken& node, TNodeLevels& levels);

    // bounding: the node is joined to the top by AND alone, so a range it marks bounds the filter.
    TWalk ResolveNode(const TExpToken& node, std::uint8_t parentOperator, bool bounding,
                      TRecordsBitmap& bits);
    TWalk ResolveAnd(const TExpToken& node, bool bounding, TRecordsBitmap& bits);
    // An AND of two conditions that the same index answers each with one exact key range.
    TWalk ResolveSharedRange(const TExpToken& node, const TFilterIndex& index,
                             const TFilterKeyRange& left, const TFilterKeyRange& right,
                             bool bounding, TRecordsBitmap& bits);
    // The one key range that holds exactly the keys node passes, when an index answers it:
    // a comparison other than "<>" with a constant that is not NULL, or BETWEEN; nullopt for
    // any other node, and for ">" and "<" on collated text, which have no exact range.
    std::optional<std::pair<TFilterIndex, TFilterKeyRange>> ExactRange(const TExpToken& node);
    TWalk ResolveOr(const TExpToken& node, TRecordsBitmap& bits);
    TWalk ResolveKeyed(const TExpToken& node, const TKeyedCondition& condition, bool bounding,
                       TRecordsBitmap& bits);
    // covering receives the one range that holds every key the comparison passes; false when
    // there is none ("<>").
    TWalk MarkComparison(const TExpToken& node, const TFilterIndex& index, TRecordsBitmap& bits,
                         TFilterKeyRange& covering, bool& covered);
    TWalk MarkIn(const TExpToken& node, const TFilterIndex& index, TRecordsBitmap& bits);
    TWalk MarkEachIn(const TExpToken& node, const TFilterIndex& index, TRecordsBitmap& bits);
    // nullPasses receives the node's verdict for a NULL column.
    TWalk SettleNulls(const TExpToken& node, const TFilterIndex& index, TRecordsBitmap& bits,
                      bool& nullPasses);
    // Clears bits and marks the range; with the filter's complement option and language 0, a
    // range holding most of the table is marked through the keys outside it.
    TWalk MarkRange(const TFilterIndex& index, const TFilterKeyRange& range, TRecordsBitmap& bits);
    TWalk CountKeys(TIndexWalker& walker, const TFilterKeyRange& range, std::int64_t& count);
    TWalk Scan(const TExpToken* node, bool candidatesOnly, TRecordsBitmap& bits);
    // The verdict on a record: the comparisons tested on its bytes first, the evaluator (or the
    // callback) for the rest.
    bool Decides(const TExpToken* node, const TRecordComparisons& comparisons,
                 const std::uint8_t* record, std::int32_t recordNumber);
    bool Holds(const TExpToken* node, const std::uint8_t* record, std::int32_t recordNumber);

    TDataCursor& cursor_;
    TFilter* filter_;
    TFilterKeys keys_;
    TFilterColumns columns_;
};

}  // namespace koralind::engine
