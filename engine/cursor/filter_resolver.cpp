// Index optimisation: the levels of condition nodes and the resolution of filters into record
// bit sets.

#include "engine/cursor/filter_resolver.h"

#include <algorithm>
#include <array>

#include "engine/base/records_bitmap_pool.h"
#include "engine/cursor/data_cursor.h"
#include "engine/cursor/in_list_keys.h"
#include "engine/cursor/pinned_record.h"
#include "engine/cursor/record_comparisons.h"
#include "engine/expr/constant_list.h"
#include "engine/expr/expression_evaluator.h"
#include "engine/expr/expression_types.h"
#include "engine/format/field_types.h"
#include "engine/format/record_layout.h"
#include "engine/table/data_table.h"

namespace koralind::engine {
namespace {

// A bit set of the pool for one step of a resolution; back to the pool on every way out.
class ScratchBits {
public:
    explicit ScratchBits(std::int32_t size) : bits_(NewRecordsBitmap()) {
        bits_->SetSize(size);
        bits_->ClearAll();
    }
    explicit ScratchBits(const TRecordsBitmap& source) : bits_(NewRecordsBitmap()) {
        bits_->Assign(source);
    }
    ~ScratchBits() { ReleaseRecordsBitmap(bits_); }
    ScratchBits(const ScratchBits&) = delete;
    ScratchBits& operator=(const ScratchBits&) = delete;

    TRecordsBitmap& operator*() const { return *bits_; }
    TRecordsBitmap* operator->() const { return bits_; }

private:
    TRecordsBitmap* bits_;
};

constexpr int kMaxCountPasses = 16;
// Below one candidate in this many records, reading every record between them costs more than
// reading the candidates through the cache.
constexpr std::int64_t kDenseCandidates = 4;

bool IsInPredicate(const TExpToken& node) {
    return node.Kind == ekPredicate && (node.Operator == opIn || node.Operator == opNotIn);
}

// Hands visit each item of an IN node as a constant node, until visit returns false; a list of
// constants is loaded item by item into one node. False when visit stopped.
template <class Visit>
bool EachInItem(const TExpToken& node, Visit visit) {
    if (node.Constants != nullptr) {
        ExpTokenPtr item = NewExpToken();
        for (std::size_t i = 0; i < node.Constants->Count(); ++i) {
            node.Constants->Load(i, *item);
            if (!visit(*item)) return false;
        }
        return true;
    }
    for (const TExpToken* item = node.Second; item != nullptr; item = item->Second) {
        if (!visit(*item)) return false;
    }
    return true;
}

bool HasOneInItem(const TExpToken& node) {
    if (node.Constants != nullptr) return node.Constants->Count() == 1;
    return node.Second != nullptr && node.Second->Second == nullptr;
}

bool IsBetweenPredicate(const TExpToken& node) {
    return node.Kind == ekPredicate &&
           (node.Operator == opBetween || node.Operator == opNotBetween);
}

}  // namespace

TFilterResolver::TFilterResolver(TDataCursor& cursor, TFilter* filter)
    : cursor_(cursor),
      filter_(filter),
      keys_(*cursor.table_, cursor.indexKeys_),
      columns_(cursor, *cursor.table_) {}

// ---- levels --------------------------------------------------------------------------------

std::uint8_t TFilterResolver::Level(std::uint8_t parentOperator, TExpToken& node, bool countKeys,
                                    TNodeLevels* levels) {
    // A result table's cursor keeps no indexes up to date unless it keeps them on purpose.
    if (cursor_.resultTable_ && !cursor_.keepIndexes_) {
        if (levels != nullptr) (*levels)[&node] = foNone;
        return foNone;
    }
    TNodeLevels scratch;
    return NodeLevel(parentOperator, node, countKeys, levels != nullptr ? levels : &scratch);
}

std::uint8_t TFilterResolver::NodeLevel(std::uint8_t parentOperator, TExpToken& node,
                                        bool countKeys, TNodeLevels* levels) {
    std::uint8_t level = foNone;
    const std::uint8_t op = node.Operator;
    if (node.Kind == ekUnary && node.First != nullptr &&
        (op == opNot || op == opNegate || op == opPlusSign)) {
        level = NodeLevel(op, *node.First, countKeys, levels);
    } else if (node.Kind == ekBinary && (op == opAnd || op == opOr) && node.First != nullptr &&
               node.Second != nullptr) {
        const std::uint8_t left = NodeLevel(op, *node.First, countKeys, levels);
        const std::uint8_t right = NodeLevel(op, *node.Second, countKeys, levels);
        if (op == opOr) {
            level = left == foFull && right == foFull ? foFull : foNone;
        } else {
            // The better-resolved operand goes first and narrows what the other one reads.
            if (right > left) std::swap(node.First, node.Second);
            GatherUnindexed(node, *levels);
            if (left == foFull && right == foFull) {
                level = foFull;
            } else if (left == foNone && right == foNone) {
                level = foNone;
            } else {
                level = foPartial;
            }
        }
    } else if (keys_.Keyed(node)) {
        level = foFull;
    }
    if (countKeys && parentOperator != opNone && level == foFull && TooManyKeys(node))
        level = foNone;
    (*levels)[&node] = level;
    return level;
}

// "(cid=5 AND country='X') AND year=1900" with only cid indexed would read the records cid
// leaves once for country and again for year. AND being associative, the two conditions no
// index answers are joined under one node, "cid=5 AND (country='X' AND year=1900)", which one
// read of the records decides.
void TFilterResolver::GatherUnindexed(TExpToken& node, TNodeLevels& levels) {
    TExpToken* left = node.First;
    const bool leftIsAnd = left->Kind == ekBinary && left->Operator == opAnd &&
                           left->First != nullptr && left->Second != nullptr;
    if (!leftIsAnd || levels[node.Second] != foNone || levels[left->Second] != foNone) return;
    TExpToken* keyed = left->First;
    left->First = left->Second;
    left->Second = node.Second;
    left->Second->Parent = left;
    node.First = keyed;
    keyed->Parent = &node;
    node.Second = left;
    levels[left] = foNone;
}

// More than 90% of the records in the node's key range: reading the table is cheaper. IN
// counts its first value, BETWEEN its whole range.
bool TFilterResolver::TooManyKeys(const TExpToken& node) {
    const std::optional<TKeyedCondition> condition = keys_.Keyed(node);
    if (!condition) return false;
    const TFilterIndex& index = *condition->Index;
    TFilterKeyRange range;
    if (IsInPredicate(node)) {
        EachInItem(node, [&](const TExpToken& first) {
            range = keys_.Range(index, opEqual, first, nullptr, 0);
            return false;
        });
    } else if (IsBetweenPredicate(node)) {
        range = keys_.Range(index, opBetween, *condition->Bounds[0], condition->Bounds[1], 0);
    } else {
        const std::int32_t prefix = node.Kind == ekStringComparison ? node.PrefixLength : 0;
        range = keys_.Range(index, node.Operator, *node.Second, nullptr, prefix);
    }
    TIndexWalker walker(cursor_.table_->IndexFile(), &cursor_, *index.Key);
    std::int64_t count = 0;
    for (int pass = 0; pass < kMaxCountPasses; ++pass) {
        if (CountKeys(walker, range, count) != TWalk::Changed) {
            const auto limit =
                static_cast<std::int64_t>(cursor_.table_->IndexFile().RecordCount() * 0.9);
            return count > limit;
        }
    }
    return false;
}

// ---- resolution ----------------------------------------------------------------------------

TWalk TFilterResolver::Resolve(TRecordsBitmap& bits) {
    filter_->ClearKeyBounds();
    if (filter_->IsCallbackFilter() || filter_->Tree() == nullptr) return Scan(nullptr, true, bits);
    return ResolveNode(*filter_->Tree(), opAnd, true, bits);
}

bool TFilterResolver::Passes(const std::uint8_t* record, std::int32_t recordNumber) {
    return Holds(filter_->Tree(), record, recordNumber);
}

TWalk TFilterResolver::ResolveNode(const TExpToken& node, std::uint8_t parentOperator,
                                   bool bounding, TRecordsBitmap& bits) {
    const std::uint8_t level = filter_->LevelOf(&node);
    if (level != foNone) {
        if (node.Kind == ekUnary && node.First != nullptr) {
            ScratchBits operand(bits);
            if (ResolveNode(*node.First, node.Operator, false, *operand) == TWalk::Changed)
                return TWalk::Changed;
            bits.Assign(*operand);
            if (node.Operator == opNot) bits.Invert();
            return TWalk::Found;
        }
        if (node.Kind == ekBinary && node.Operator == opAnd)
            return ResolveAnd(node, bounding, bits);
        if (node.Kind == ekBinary && node.Operator == opOr && level == foFull)
            return ResolveOr(node, bits);
        // An index dropped since the level was computed leaves the node to the scan.
        if (const std::optional<TKeyedCondition> condition = keys_.Keyed(node))
            return ResolveKeyed(node, *condition, bounding, bits);
    }
    return Scan(&node, parentOperator == opAnd, bits);
}

TWalk TFilterResolver::ResolveAnd(const TExpToken& node, bool bounding, TRecordsBitmap& bits) {
    const auto leftRange = ExactRange(*node.First);
    const auto rightRange = leftRange ? ExactRange(*node.Second) : std::nullopt;
    if (rightRange && leftRange->first.Index == rightRange->first.Index &&
        leftRange->second.Compared == rightRange->second.Compared)
        return ResolveSharedRange(node, leftRange->first, leftRange->second, rightRange->second,
                                  bounding, bits);
    ScratchBits left(bits);
    if (ResolveNode(*node.First, opAnd, bounding, *left) == TWalk::Changed) return TWalk::Changed;
    ScratchBits right(*left);
    if (ResolveNode(*node.Second, opAnd, bounding, *right) == TWalk::Changed) return TWalk::Changed;
    bits.Assign(*left);
    bits.AndWith(*right);
    return TWalk::Found;
}

// Both conditions pass exactly the keys their ranges share ("id > 0 AND id <= 10000"): that one
// range is marked, instead of each its own, which for a bound like "id > 0" is most of the
// index. A record whose column is NULL passes when the AND does for a NULL column.
TWalk TFilterResolver::ResolveSharedRange(const TExpToken& node, const TFilterIndex& index,
                                          const TFilterKeyRange& left, const TFilterKeyRange& right,
                                          bool bounding, TRecordsBitmap& bits) {
    const TIndexKey& key = *index.Key;
    const int n = left.Compared;
    TFilterKeyRange shared = left;
    if (key.Compare(right.Start.data(), shared.Start.data(), n) > 0) shared.Start = right.Start;
    if (key.Compare(right.End.data(), shared.End.data(), n) < 0) shared.End = right.End;
    if (MarkRange(index, shared, bits) == TWalk::Changed) return TWalk::Changed;
    bool nullPasses = false;
    if (SettleNulls(node, index, bits, nullPasses) == TWalk::Changed) return TWalk::Changed;
    if (bounding && !nullPasses) filter_->AddKeyBound(index.Index, shared);
    return TWalk::Found;
}

std::optional<std::pair<TFilterIndex, TFilterKeyRange>> TFilterResolver::ExactRange(
    const TExpToken& node) {
    if (filter_->LevelOf(&node) != foFull) return std::nullopt;
    const std::optional<TKeyedCondition> condition = keys_.Keyed(node);
    if (!condition) return std::nullopt;
    const TFilterIndex& index = *condition->Index;
    if (IsBetweenPredicate(node)) {
        if (node.Operator != opBetween) return std::nullopt;
        return std::pair{
            index, keys_.Range(index, opBetween, *condition->Bounds[0], condition->Bounds[1], 0)};
    }
    const std::uint8_t op = node.Operator;
    const bool comparison = node.Kind == ekBinary || node.Kind == ekStringComparison;
    if (!comparison || op == opNotEqual || node.Second->IsNull || keys_.Covering(index, op) != op)
        return std::nullopt;
    const std::int32_t prefix = node.Kind == ekStringComparison ? node.PrefixLength : 0;
    return std::pair{index, keys_.Range(index, op, *node.Second, nullptr, prefix)};
}

TWalk TFilterResolver::ResolveOr(const TExpToken& node, TRecordsBitmap& bits) {
    ScratchBits left(bits);
    if (ResolveNode(*node.First, opOr, false, *left) == TWalk::Changed) return TWalk::Changed;
    ScratchBits right(bits.Size());
    right->SetAll();
    if (ResolveNode(*node.Second, opOr, false, *right) == TWalk::Changed) return TWalk::Changed;
    bits.Assign(*left);
    bits.OrWith(*right);
    return TWalk::Found;
}

// IN, NOT BETWEEN and "<>" pass records outside a single range and bound nothing, nor does a
// condition that a NULL column meets: its records join outside the range.
TWalk TFilterResolver::ResolveKeyed(const TExpToken& node, const TKeyedCondition& condition,
                                    bool bounding, TRecordsBitmap& bits) {
    const TFilterIndex& index = *condition.Index;
    TWalk walk = TWalk::Found;
    TFilterKeyRange range;
    bool covered = false;
    if (IsInPredicate(node)) {
        walk = MarkIn(node, index, bits);
    } else if (IsBetweenPredicate(node)) {
        range = keys_.Range(index, opBetween, *condition.Bounds[0], condition.Bounds[1], 0);
        walk = MarkRange(index, range, bits);
        covered = node.Operator == opBetween;
        if (!covered) bits.Invert();
    } else {
        walk = MarkComparison(node, index, bits, range, covered);
    }
    if (walk == TWalk::Changed) return walk;
    bool nullPasses = false;
    if (SettleNulls(node, index, bits, nullPasses) == TWalk::Changed) return TWalk::Changed;
    if (bounding && covered && !nullPasses) filter_->AddKeyBound(index.Index, range);
    return TWalk::Found;
}

TWalk TFilterResolver::MarkComparison(const TExpToken& node, const TFilterIndex& index,
                                      TRecordsBitmap& bits, TFilterKeyRange& covering,
                                      bool& covered) {
    const std::uint8_t op = node.Operator;
    const TExpToken& constant = *node.Second;
    const std::int32_t prefix = node.Kind == ekStringComparison ? node.PrefixLength : 0;
    covered = false;
    if (op == opNotEqual && !constant.IsNull) {
        if (MarkRange(index, keys_.Range(index, opEqual, constant, nullptr, prefix), bits) ==
            TWalk::Changed)
            return TWalk::Changed;
        bits.Invert();
        return TWalk::Found;
    }
    const std::uint8_t coveringOperator = keys_.Covering(index, op);
    covering = keys_.Range(index, coveringOperator, constant, nullptr, prefix);
    if (MarkRange(index, covering, bits) == TWalk::Changed) return TWalk::Changed;
    covered = op != opNotEqual;
    if (coveringOperator == op) return TWalk::Found;
    ScratchBits equal(bits.Size());
    if (MarkRange(index, keys_.Range(index, opEqual, constant, nullptr, prefix), *equal) ==
        TWalk::Changed)
        return TWalk::Changed;
    equal->Invert();
    bits.AndWith(*equal);
    return TWalk::Found;
}

TWalk TFilterResolver::MarkIn(const TExpToken& node, const TFilterIndex& index,
                              TRecordsBitmap& bits) {
    // One value keeps MarkRange, which may mark a range of most of the table through its
    // complement.
    TWalk walk = TWalk::Found;
    if (HasOneInItem(node)) {
        EachInItem(node, [&](const TExpToken& value) {
            walk = MarkRange(index, keys_.Range(index, opEqual, value, nullptr, 0), bits);
            return false;
        });
    } else {
        TIndexWalker walker(cursor_.table_->IndexFile(), &cursor_, *index.Key);
        TInListKeys values(walker);
        std::array<std::uint8_t, kMaxKeyLength> key{};
        const bool sameLength = EachInItem(node, [&](const TExpToken& item) {
            return values.Add(key.data(), keys_.EqualKey(index, item, key.data()));
        });
        if (!sameLength) return MarkEachIn(node, index, bits);
        walk = values.Mark(cursor_.table_->IndexFile(), bits);
    }
    if (walk == TWalk::Changed) return walk;
    if (node.Operator == opNotIn) bits.Invert();
    return TWalk::Found;
}

// Values whose ranges compare different lengths of key (text prefixes) are marked one by one.
TWalk TFilterResolver::MarkEachIn(const TExpToken& node, const TFilterIndex& index,
                                  TRecordsBitmap& bits) {
    bool first = true;
    const bool whole = EachInItem(node, [&](const TExpToken& item) {
        const TFilterKeyRange range = keys_.Range(index, opEqual, item, nullptr, 0);
        if (first) {
            first = false;
            return MarkRange(index, range, bits) != TWalk::Changed;
        }
        ScratchBits more(bits.Size());
        if (MarkRange(index, range, *more) == TWalk::Changed) return false;
        bits.OrWith(*more);
        return true;
    });
    if (!whole) return TWalk::Changed;
    if (node.Operator == opNotIn) bits.Invert();
    return TWalk::Found;
}

TWalk TFilterResolver::SettleNulls(const TExpToken& node, const TFilterIndex& index,
                                   TRecordsBitmap& bits, bool& nullPasses) {
    TNullColumns nulls;
    const ExpTokenPtr verdict =
        EvaluateExpression(node, nullptr, &nulls, cursor_.languageId_, cursor_.sortId_);
    nullPasses = ConditionHolds(*verdict);
    const TFilterKeyRange range = keys_.NullRange(index);
    ScratchBits nullKeys(bits.Size());
    TIndexWalker walker(cursor_.table_->IndexFile(), &cursor_, *index.Key);
    if (walker.MarkRange(range.Start.data(), range.End.data(), range.Compared, *nullKeys) ==
        TWalk::Changed)
        return TWalk::Changed;
    if (nullPasses) {
        bits.OrWith(*nullKeys);
    } else {
        nullKeys->Invert();
        bits.AndWith(*nullKeys);
    }
    return TWalk::Found;
}

TWalk TFilterResolver::CountKeys(TIndexWalker& walker, const TFilterKeyRange& range,
                                 std::int64_t& count) {
    count = 0;
    HeldPage leaf(cursor_.table_->IndexFile());
    TEntryRef at;
    TWalk walk = walker.FirstNotBelow(range.Start.data(), range.Compared, leaf, at);
    if (walk != TWalk::Found) return walk == TWalk::Changed ? walk : TWalk::Found;
    const std::int64_t first = at.Rank;
    walk = walker.LastNotAbove(range.End.data(), range.Compared, leaf, at);
    if (walk != TWalk::Found) return walk == TWalk::Changed ? walk : TWalk::Found;
    count = std::max<std::int64_t>(at.Rank - first + 1, 0);
    return TWalk::Found;
}

// The keys outside a range are those below its start and above its end; a bound already at
// the end of the key space has nothing beyond it.
TWalk TFilterResolver::MarkRange(const TFilterIndex& index, const TFilterKeyRange& range,
                                 TRecordsBitmap& bits) {
    TIndexWalker walker(cursor_.table_->IndexFile(), &cursor_, *index.Key);
    bits.ClearAll();
    if (filter_ != nullptr && filter_->AllowComplement && cursor_.languageId_ == 0) {
        std::int64_t count = 0;
        if (CountKeys(walker, range, count) == TWalk::Changed) return TWalk::Changed;
        const std::int64_t total = cursor_.table_->IndexFile().RecordCount();
        if (total - count < count) {
            const int n = range.Compared;
            const bool descending = index.Key->Descriptor().Descending;
            auto below = range.Start;
            auto above = range.End;
            const bool anyBelow = descending ? TFilterKeys::IncreaseKey(below.data(), n)
                                             : TFilterKeys::DecreaseKey(below.data(), n);
            const bool anyAbove = descending ? TFilterKeys::DecreaseKey(above.data(), n)
                                             : TFilterKeys::IncreaseKey(above.data(), n);
            if (anyBelow && walker.MarkRange(nullptr, below.data(), n, bits) == TWalk::Changed)
                return TWalk::Changed;
            if (anyAbove && walker.MarkRange(above.data(), nullptr, n, bits) == TWalk::Changed)
                return TWalk::Changed;
            bits.Invert();
            return TWalk::Found;
        }
    }
    const TWalk walk = walker.MarkRange(range.Start.data(), range.End.data(), range.Compared, bits);
    return walk == TWalk::Changed ? walk : TWalk::Found;
}

// Deleted records keep their bits: the active records take them out when the sets combine.
// Candidates at least one in kDenseCandidates of the records they span are read straight from
// the file in long runs past the cache (a cached record as cached), as a table scan reads
// them; fewer are read one run of candidates at a time through the cache.
TWalk TFilterResolver::Scan(const TExpToken* node, bool candidatesOnly, TRecordsBitmap& bits) {
    TDataFile& file = cursor_.table_->DataFile();
    const std::int32_t last = std::min(bits.Size(), file.RecordCount());
    const TRecordComparisons comparisons(node, file, cursor_.languageId_, cursor_.sortId_);
    auto test = [&](std::int32_t number, const std::uint8_t* buffer) {
        cursor_.filters_.CountRecordRead();
        if (buffer[kRecordStatusOffset] == kRecordActive &&
            !Decides(node, comparisons, buffer, number))
            bits.Exclude(number);
    };
    if (!candidatesOnly) bits.SetAll();
    std::int32_t first = 0;
    std::int32_t position = 0;
    if (!bits.FindNext(first, 1, position) || first > last) return TWalk::Found;
    std::int32_t lastCandidate = last;
    while (lastCandidate > first && !bits.IsSet(lastCandidate)) --lastCandidate;
    const std::int64_t span = lastCandidate - first + 1;
    if (!candidatesOnly || bits.CountSet() * kDenseCandidates >= span) {
        const bool whole = file.ScanRecordRange(
            &cursor_, first, lastCandidate, [&](std::int32_t number, const std::uint8_t* buffer) {
                if (bits.IsSet(number)) test(number, buffer);
            });
        return whole ? TWalk::Found : TWalk::Changed;
    }
    // A candidate missing from the cache is read with the run that reaches the farthest
    // candidate within one read-ahead, so each stretch of the file is read once.
    auto runFrom = [&](std::int32_t number) {
        const std::int32_t limit = std::min(last, number + file.ReadAheadCount() - 1);
        std::int32_t farthest = number;
        for (std::int32_t ahead = number + 1; ahead <= limit; ++ahead)
            if (bits.IsSet(ahead)) farthest = ahead;
        return farthest - number + 1;
    };
    std::int32_t number = first;
    do {
        TPinnedRecord record(file);
        if (!file.GetRecordRun(&cursor_, number, [&] { return runFrom(number); }, record.Slot()))
            return TWalk::Changed;
        test(number, record.Buffer());
    } while (bits.FindNext(number, 1, position) && number <= last);
    return TWalk::Found;
}

bool TFilterResolver::Decides(const TExpToken* node, const TRecordComparisons& comparisons,
                              const std::uint8_t* record, std::int32_t recordNumber) {
    if (!comparisons.AllHold(record)) return false;
    return comparisons.Complete() || Holds(node, record, recordNumber);
}

bool TFilterResolver::Holds(const TExpToken* node, const std::uint8_t* record,
                            std::int32_t recordNumber) {
    if (filter_->IsCallbackFilter())
        return filter_->Callback()(filter_->Context(), record, recordNumber);
    const ExpTokenPtr result =
        EvaluateExpression(*node, record, &columns_, cursor_.languageId_, cursor_.sortId_);
    return ConditionHolds(*result);
}

}  // namespace koralind::engine
