#pragma once

#include <QCollator>
#include <QCollatorSortKey>
#include <QHash>
#include <QString>
#include <QStringView>
#include <QVariant>
#include <cstdint>
#include <unordered_map>
#include <vector>

namespace koralind::app {

// One run of a text key: its digits, or the characters between them.
struct TSortRun {
    std::int32_t Begin = 0;
    std::int32_t End = 0;
    // Runs of letters: the index of the run's text among those the collation met. Runs of
    // digits: -1.
    std::int32_t TextIndex = -1;
    // Runs of digits: where they start without their leading zeros, and their value when they
    // are ASCII digits that fit (same-length ASCII numbers then compare by value).
    std::int32_t NumberBegin = 0;
    bool ValueFits = false;
    std::uint64_t Value = 0;
};

// What the sort keys of one column share: their runs, and the distinct runs of letters they
// hold (a word, a country), ranked by the collator once all of them are met, so that two runs
// of letters compare as two numbers.
class TRunCollation {
public:
    explicit TRunCollation(const QCollator& collator);

    // The index of a run of letters among those met so far.
    std::int32_t TextIndexOf(QStringView run);
    // -1, 0 or 1: the collator's order of two runs of letters met before.
    int CompareTexts(std::int32_t a, std::int32_t b);
    // -1, 0 or 1: the collator's order of any two runs (digits meeting letters).
    int CompareRuns(QStringView a, QStringView b);

    std::vector<TSortRun>& Runs() { return runs_; }

private:
    struct TViewHash {
        std::size_t operator()(QStringView text) const noexcept { return qHash(text); }
    };

    const QCollatorSortKey& KeyOf(QStringView run);
    void RankTexts();

    const QCollator& collator_;
    // In the C locale the collator compares code points, folding case when told to, but its
    // sort keys are the bare UTF-8 bytes: the runs are folded first so that the keys agree.
    bool foldFirst_;
    std::vector<TSortRun> runs_;
    std::vector<QString> texts_;
    // Views into texts_' strings, whose characters stay put when the vector grows.
    std::unordered_map<QStringView, std::int32_t, TViewHash> textIndex_;
    std::vector<std::int32_t> textRanks_;  // behind texts_ until ranked again
    QHash<QString, QCollatorSortKey> keys_;
};

// A grid sort key (a number, a text or null) prepared once so that comparing two of them takes
// no collator call: a text is cut into its runs of digits and of other characters as
// CompareNatural cuts it; runs of digits compare as numbers, runs of letters by their rank
// among the column's distinct runs, and a run of digits meeting one of letters by the
// collator. Sorting many records then collates each distinct run once at most instead of once
// per comparison, and the order is exactly CompareSortKeys'. The keys compared belong to one
// collation, which outlives them, on one thread.
class TGridSortKey {
public:
    // asText: a number takes part as its text too, for a column that also holds texts (a
    // number and a text compare as two texts).
    TGridSortKey(TRunCollation& collation, const QVariant& key, bool asText);

    // -1, 0 or 1, as CompareSortKeys answers for the two keys they were made from.
    friend int Compare(const TGridSortKey& a, const TGridSortKey& b);

private:
    QStringView RunText(const TSortRun& run) const;
    QStringView RunNumber(const TSortRun& run) const;

    TRunCollation* collation_;
    bool null_ = false;
    bool number_ = false;
    double value_ = 0;
    QString text_;  // the runs point into it
    std::int32_t firstRun_ = 0;
    std::int32_t runCount_ = 0;
};

}  // namespace koralind::app
