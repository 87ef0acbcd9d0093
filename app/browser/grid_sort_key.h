#pragma once

#include <QCollator>
#include <QCollatorSortKey>
#include <QString>
#include <QVariant>
#include <vector>

namespace koralind::app {

// A grid sort key (a number, a text or null) prepared once so that comparing two of them takes
// no collator call: a text is cut into its runs of digits and of other characters as
// CompareNatural cuts it, and each run carries the collator's sort key. Sorting many records
// then costs one collation per distinct run instead of one per comparison, and the order is
// exactly CompareSortKeys'.
class TGridSortKey {
public:
    // asText: a number takes part as its text too, for a column that also holds texts (a
    // number and a text compare as two texts).
    TGridSortKey(const QCollator& collator, const QVariant& key, bool asText);

    // -1, 0 or 1, as CompareSortKeys answers for the two keys they were made from.
    friend int Compare(const TGridSortKey& a, const TGridSortKey& b);

private:
    struct TRun {
        bool Digits = false;
        // The run's digits without their leading zeros, for a run of digits.
        QStringView Number;
        QCollatorSortKey Collated;
    };

    bool null_ = false;
    bool number_ = false;
    double value_ = 0;
    QString text_;  // the runs point into it
    std::vector<TRun> runs_;
};

}  // namespace koralind::app
