#include "app/browser/grid_sort_key.h"

#include <QLocale>

namespace koralind::app {
namespace {

int Sign(int order) { return order < 0 ? -1 : (order > 0 ? 1 : 0); }

QStringView WithoutLeadingZeros(QStringView digits) {
    while (digits.size() > 1 && digits.front() == QLatin1Char('0')) digits = digits.sliced(1);
    return digits;
}

}  // namespace

TGridSortKey::TGridSortKey(const QCollator& collator, const QVariant& key, bool asText)
    : null_(key.isNull()), number_(!null_ && key.typeId() == QMetaType::Double) {
    if (null_) return;
    if (number_) value_ = key.toDouble();
    if (number_ && !asText) return;
    text_ = key.toString();
    // In the C locale the collator compares code points, folding case when told to, but its
    // sort keys are the bare UTF-8 bytes: the runs are folded first so that the keys agree.
    const bool foldFirst = collator.locale().language() == QLocale::C && collator.caseSensitivity() == Qt::CaseInsensitive;
    for (qsizetype begin = 0; begin < text_.size();) {
        const bool digits = text_[begin].isDigit();
        qsizetype end = begin;
        while (end < text_.size() && text_[end].isDigit() == digits) ++end;
        const QString run = text_.sliced(begin, end - begin);
        runs_.push_back({digits, digits ? WithoutLeadingZeros(QStringView(text_).sliced(begin, end - begin)) : QStringView(),
                         collator.sortKey(foldFirst ? run.toCaseFolded() : run)});
        begin = end;
    }
}

int Compare(const TGridSortKey& a, const TGridSortKey& b) {
    if (a.null_ || b.null_) return static_cast<int>(!a.null_) - static_cast<int>(!b.null_);
    if (a.number_ && b.number_) return a.value_ < b.value_ ? -1 : (b.value_ < a.value_ ? 1 : 0);
    const std::size_t shared = std::min(a.runs_.size(), b.runs_.size());
    for (std::size_t i = 0; i < shared; ++i) {
        const TGridSortKey::TRun& runA = a.runs_[i];
        const TGridSortKey::TRun& runB = b.runs_[i];
        int order = 0;
        if (runA.Digits && runB.Digits) {
            order = runA.Number.size() != runB.Number.size() ? (runA.Number.size() < runB.Number.size() ? -1 : 1)
                                                             : Sign(runA.Number.compare(runB.Number));
        } else {
            order = Sign(runA.Collated.compare(runB.Collated));
        }
        if (order != 0) return order;
    }
    return static_cast<int>(a.runs_.size() > shared) - static_cast<int>(b.runs_.size() > shared);
}

}  // namespace koralind::app
