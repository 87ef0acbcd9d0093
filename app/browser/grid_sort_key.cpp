#include "app/browser/grid_sort_key.h"

#include <QLocale>
#include <algorithm>

namespace koralind::app {
namespace {

int Sign(int order) { return order < 0 ? -1 : (order > 0 ? 1 : 0); }

QStringView WithoutLeadingZeros(QStringView digits) {
    while (digits.size() > 1 && digits.front() == QLatin1Char('0')) digits = digits.sliced(1);
    return digits;
}

}  // namespace

TRunCollation::TRunCollation(const QCollator& collator)
    : collator_(collator),
      foldFirst_(collator.locale().language() == QLocale::C && collator.caseSensitivity() == Qt::CaseInsensitive) {}

const QCollatorSortKey& TRunCollation::KeyOf(const QString& run) {
    auto found = keys_.find(run);
    if (found == keys_.end()) found = keys_.insert(run, collator_.sortKey(foldFirst_ ? run.toCaseFolded() : run));
    return *found;
}

TGridSortKey::TGridSortKey(TRunCollation& collation, const QVariant& key, bool asText)
    : collation_(&collation), null_(key.isNull()), number_(!null_ && key.typeId() == QMetaType::Double) {
    if (null_) return;
    if (number_) value_ = key.toDouble();
    if (number_ && !asText) return;
    text_ = key.toString();
    for (qsizetype begin = 0; begin < text_.size();) {
        const bool digits = text_[begin].isDigit();
        qsizetype end = begin;
        while (end < text_.size() && text_[end].isDigit() == digits) ++end;
        const QStringView run = QStringView(text_).sliced(begin, end - begin);
        runs_.push_back({digits, run, digits ? WithoutLeadingZeros(run) : QStringView(), std::nullopt});
        begin = end;
    }
}

const QCollatorSortKey& TGridSortKey::CollatedOf(const TRun& run) const {
    if (!run.Collated) run.Collated = collation_->KeyOf(run.Text.toString());
    return *run.Collated;
}

int Compare(const TGridSortKey& a, const TGridSortKey& b) {
    if (a.null_ || b.null_) return static_cast<int>(!a.null_) - static_cast<int>(!b.null_);
    if (a.number_ && b.number_) return a.value_ < b.value_ ? -1 : (b.value_ < a.value_ ? 1 : 0);
    const qsizetype shared = std::min(a.runs_.size(), b.runs_.size());
    for (qsizetype i = 0; i < shared; ++i) {
        const TGridSortKey::TRun& runA = a.runs_[i];
        const TGridSortKey::TRun& runB = b.runs_[i];
        int order = 0;
        if (runA.Digits && runB.Digits) {
            order = runA.Number.size() != runB.Number.size() ? (runA.Number.size() < runB.Number.size() ? -1 : 1)
                                                             : Sign(runA.Number.compare(runB.Number));
        } else if (runA.Digits != runB.Digits || runA.Text != runB.Text) {
            order = Sign(a.CollatedOf(runA).compare(b.CollatedOf(runB)));
        }
        if (order != 0) return order;
    }
    return static_cast<int>(a.runs_.size() > shared) - static_cast<int>(b.runs_.size() > shared);
}

}  // namespace koralind::app
