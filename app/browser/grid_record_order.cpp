#include "app/browser/grid_record_order.h"

#include <QStringView>
#include <algorithm>
#include <deque>
#include <numeric>
#include <unordered_map>
#include <utility>

#include "app/browser/grid_sort_key.h"
#include "app/common/display_order.h"

namespace koralind::app {
namespace {

// The distinct texts of a column by open addressing: one table for all of them, where a
// node-based map made and freed an allocation per distinct text.
class TDistinctTexts {
public:
    explicit TDistinctTexts(std::size_t most) {
        std::size_t size = 16;
        while (size < most * 2) size *= 2;
        entries_.resize(size);
    }

    // The slot given before for an equal text, else next. The text's characters must outlive
    // the table.
    int SlotOf(QStringView text, int next) {
        const std::size_t mask = entries_.size() - 1;
        for (std::size_t at = qHash(text) & mask;; at = (at + 1) & mask) {
            TEntry& entry = entries_[at];
            if (entry.Slot < 0) {
                entry = {text, next};
                return next;
            }
            if (entry.Text == text) return entry.Slot;
        }
    }

private:
    struct TEntry {
        QStringView Text;
        int Slot = -1;
    };
    std::vector<TEntry> entries_;
};

// Each record's rank among the distinct sort keys of a column (equal keys share a rank): each
// distinct value is prepared for comparing once, and the records then sort by plain numbers.
// keyAt(i) is the key of record i of count.
template <class KeyAt>
std::vector<int> Ranks(std::size_t count, const KeyAt& keyAt, const QCollator& collator) {
    std::vector<const QVariant*> distinct;
    std::vector<int> slotOf(count);
    TDistinctTexts texts(count);
    bool anyText = false;
    std::unordered_map<double, int> numbers;
    std::deque<QString> converted;  // texts of keys that are neither numbers nor texts
    int nullSlot = -1;
    for (std::size_t i = 0; i < count; ++i) {
        const QVariant& key = keyAt(i);
        const int next = static_cast<int>(distinct.size());
        int slot = next;
        if (key.isNull()) {
            if (nullSlot < 0) nullSlot = next;
            slot = nullSlot;
        } else if (key.typeId() == QMetaType::Double) {
            slot = numbers.try_emplace(key.toDouble(), next).first->second;
        } else {
            const QString& text = key.typeId() == QMetaType::QString
                                      ? *static_cast<const QString*>(key.constData())
                                      : converted.emplace_back(key.toString());
            slot = texts.SlotOf(text, next);
            anyText = true;
        }
        if (slot == next) distinct.push_back(&key);
        slotOf[i] = slot;
    }
    // A number meets a text as a text: numbers then need their texts' runs too.
    const bool asText = anyText && !numbers.empty();
    TRunCollation collation(collator);
    std::vector<TGridSortKey> prepared;
    prepared.reserve(distinct.size());
    for (const QVariant* key : distinct) prepared.emplace_back(collation, *key, asText);
    std::vector<int> order(distinct.size());
    std::iota(order.begin(), order.end(), 0);
    std::sort(order.begin(), order.end(), [&](int a, int b) { return Compare(prepared[a], prepared[b]) < 0; });
    std::vector<int> rankOfSlot(distinct.size());
    int rank = 0;
    for (std::size_t k = 0; k < order.size(); ++k) {
        if (k > 0 && Compare(prepared[order[k - 1]], prepared[order[k]]) != 0) ++rank;
        rankOfSlot[order[k]] = rank;
    }
    std::vector<int> ranks(count);
    for (std::size_t i = 0; i < count; ++i) ranks[i] = rankOfSlot[slotOf[i]];
    return ranks;
}

// The columns the records are ordered by, outermost first, each with whether it runs downwards.
std::vector<std::pair<int, bool>> OrderColumns(const TGridOrderKeys& keys) {
    std::vector<std::pair<int, bool>> columns;
    for (int column : keys.GroupColumns) columns.emplace_back(column, false);
    if (keys.SortColumn >= 0 && std::find(keys.GroupColumns.begin(), keys.GroupColumns.end(),
                                          keys.SortColumn) == keys.GroupColumns.end()) {
        columns.emplace_back(keys.SortColumn, keys.Descending);
    }
    return columns;
}

// The positions of count records in the order of the columns, by their ranks; keyAt(k, i) is
// the key of record i in the k-th of the columns.
template <class KeyAt>
std::vector<int> OrderByRanks(std::size_t count, const std::vector<std::pair<int, bool>>& columns,
                              const KeyAt& keyAt, const QCollator& collator) {
    std::vector<int> sorted(count);
    std::iota(sorted.begin(), sorted.end(), 0);
    if (columns.empty()) return sorted;
    std::vector<std::vector<int>> ranks;
    for (std::size_t key = 0; key < columns.size(); ++key) {
        ranks.push_back(Ranks(
            count, [&](std::size_t record) -> const QVariant& { return keyAt(key, record); },
            collator));
        if (columns[key].second) {
            for (int& rank : ranks.back()) rank = -rank;
        }
    }
    std::stable_sort(sorted.begin(), sorted.end(), [&](int a, int b) {
        for (const std::vector<int>& rank : ranks) {
            if (rank[a] != rank[b]) return rank[a] < rank[b];
        }
        return false;
    });
    return sorted;
}

}  // namespace

QCollator GridCollator() {
    QCollator collator;
    collator.setCaseSensitivity(Qt::CaseInsensitive);
    return collator;
}

TGridOrderSnapshot GridOrderSnapshot(const std::vector<TGridRecord>& records,
                                     const TGridOrderKeys& keys) {
    TGridOrderSnapshot snapshot{keys, records.size(), {}};
    for (const auto& [column, descending] : OrderColumns(keys)) {
        std::vector<QVariant>& keyColumn = snapshot.KeyColumns.emplace_back();
        keyColumn.reserve(records.size());
        for (const TGridRecord& record : records) keyColumn.push_back(record.SortKeys.at(column));
    }
    return snapshot;
}

// The records' keys are read where they are: a snapshot of them would copy two QVariants per
// record only to free them again.
std::vector<int> GridOrder(const std::vector<TGridRecord>& records, const TGridOrderKeys& keys,
                           const QCollator& collator) {
    const std::vector<std::pair<int, bool>> columns = OrderColumns(keys);
    return OrderByRanks(
        records.size(), columns,
        [&](std::size_t key, std::size_t record) -> const QVariant& {
            return records[record].SortKeys.at(columns[key].first);
        },
        collator);
}

std::vector<int> GridOrder(const TGridOrderSnapshot& snapshot, const QCollator& collator) {
    return OrderByRanks(
        snapshot.Records, OrderColumns(snapshot.Keys),
        [&](std::size_t key, std::size_t record) -> const QVariant& {
            return snapshot.KeyColumns[key][record];
        },
        collator);
}

void MoveInGridOrder(std::vector<int>& order, int position, const std::vector<TGridRecord>& records,
                     const TGridOrderKeys& keys, const QCollator& collator) {
    const auto at = std::find(order.begin(), order.end(), position);
    if (at == order.end()) return;
    order.erase(at);
    const std::vector<std::pair<int, bool>> columns = OrderColumns(keys);
    // GridOrder's order: by the keys, records alike in all of them by position.
    const auto before = [&](int other, int moved) {
        for (const auto& [column, descending] : columns) {
            const int compared = CompareSortKeys(collator, records[other].SortKeys.at(column),
                                                 records[moved].SortKeys.at(column));
            if (compared != 0) return descending ? compared > 0 : compared < 0;
        }
        return other < moved;
    };
    order.insert(std::lower_bound(order.begin(), order.end(), position, before), position);
}

}  // namespace koralind::app
