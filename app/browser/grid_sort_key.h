#pragma once

#include <QCollator>
#include <QCollatorSortKey>
#include <QHash>
#include <QString>
#include <QVarLengthArray>
#include <QVariant>
#include <optional>

namespace koralind::app {

// The collator's sort keys of the runs of texts met so far: texts of a column share most of
// their runs of letters (a word, a country), which are then collated once.
class TRunCollation {
public:
    explicit TRunCollation(const QCollator& collator);
    const QCollatorSortKey& KeyOf(const QString& run);

private:
    const QCollator& collator_;
    // In the C locale the collator compares code points, folding case when told to, but its
    // sort keys are the bare UTF-8 bytes: the runs are folded first so that the keys agree.
    bool foldFirst_;
    QHash<QString, QCollatorSortKey> keys_;
};

// A grid sort key (a number, a text or null) prepared once so that comparing two of them takes
// no collator call: a text is cut into its runs of digits and of other characters as
// CompareNatural cuts it; runs of digits compare as numbers, and other runs by the collator's
// sort keys, made the first time a run needs one. Sorting many records then costs one
// collation per distinct run at most instead of one per comparison, and the order is exactly
// CompareSortKeys'. A key and its collation belong to one thread.
class TGridSortKey {
public:
    // asText: a number takes part as its text too, for a column that also holds texts (a
    // number and a text compare as two texts).
    TGridSortKey(TRunCollation& collation, const QVariant& key, bool asText);

    // -1, 0 or 1, as CompareSortKeys answers for the two keys they were made from.
    friend int Compare(const TGridSortKey& a, const TGridSortKey& b);

private:
    struct TRun {
        bool Digits = false;
        QStringView Text;
        // The run's digits without their leading zeros, for a run of digits.
        QStringView Number;
        // The collator's key, once the run met a run it differs from in kind or text.
        mutable std::optional<QCollatorSortKey> Collated;
    };

    const QCollatorSortKey& CollatedOf(const TRun& run) const;

    TRunCollation* collation_;
    bool null_ = false;
    bool number_ = false;
    double value_ = 0;
    QString text_;  // the runs point into it
    // Most texts have a few runs ("Stamp 12", "Penny Black"): they take no allocation.
    QVarLengthArray<TRun, 3> runs_;
};

}  // namespace koralind::app
