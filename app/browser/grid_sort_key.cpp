/*
 * Prepares sort keys so that a column's texts compare in natural order without collating at each
 * comparison. The constructor of a key cuts its text into runs of digits and of other characters
 * and appends them to a list shared through the collation, which numbers the distinct texts among
 * them. Compare then walks two keys run by run until a pair differs. The first comparison of two
 * different texts ranks those met so far, so it pays to make a column's keys before comparing
 * them.
 */
#include "app/browser/grid_sort_key.h"

#include <QLocale>
#include <algorithm>
#include <numeric>

namespace koralind::app {
namespace {

// Up to this many digits an unsigned 64-bit value cannot overflow.
constexpr std::int32_t kDigitsThatFit = 19;

int Sign(int order) { return order < 0 ? -1 : (order > 0 ? 1 : 0); }

}  // namespace

TRunCollation::TRunCollation(const QCollator& collator)
    : collator_(collator),
      foldFirst_(collator.locale().language() == QLocale::C && collator.caseSensitivity() == Qt::CaseInsensitive) {}

// Cached under the run as written: abc and ABC have an entry each, even where their sort keys are
// equal.
const QCollatorSortKey& TRunCollation::KeyOf(QStringView run) {
    const QString text = run.toString();
    auto found = keys_.find(text);
    if (found == keys_.end()) found = keys_.insert(text, collator_.sortKey(foldFirst_ ? text.toCaseFolded() : text));
    return *found;
}

std::int32_t TRunCollation::TextIndexOf(QStringView run) {
    if (const auto found = textIndex_.find(run); found != textIndex_.end()) return found->second;
    const auto index = static_cast<std::int32_t>(texts_.size());
    texts_.push_back(run.toString());
    // The map's key must view the copy kept in texts_, as the characters of run belong to the
    // caller.
    textIndex_.emplace(QStringView(texts_.back()), index);
    return index;
}

void TRunCollation::RankTexts() {
    std::vector<std::int32_t> order(texts_.size());
    std::iota(order.begin(), order.end(), 0);
    std::vector<const QCollatorSortKey*> collated;
    collated.reserve(texts_.size());
    for (const QString& text : texts_) collated.push_back(&KeyOf(text));
    std::sort(order.begin(), order.end(),
              [&](std::int32_t a, std::int32_t b) { return collated[a]->compare(*collated[b]) < 0; });
    textRanks_.assign(texts_.size(), 0);
    std::int32_t rank = 0;
    for (std::size_t k = 0; k < order.size(); ++k) {
        // Texts the collator holds equal share a rank: abc, ABC and b get 0, 0 and 1 when case is
        // ignored.
        if (k > 0 && collated[order[k - 1]]->compare(*collated[order[k]]) != 0) ++rank;
        textRanks_[order[k]] = rank;
    }
}

int TRunCollation::CompareTexts(std::int32_t a, std::int32_t b) {
    // A differing size means that texts were added after the last ranking, which is then made
    // anew.
    if (textRanks_.size() != texts_.size()) RankTexts();
    return Sign(textRanks_[a] - textRanks_[b]);
}

int TRunCollation::CompareRuns(QStringView a, QStringView b) {
    const QCollatorSortKey& keyA = KeyOf(a);
    return Sign(keyA.compare(KeyOf(b)));
}

TGridSortKey::TGridSortKey(TRunCollation& collation, const QVariant& key, bool asText)
    : collation_(&collation), null_(key.isNull()), number_(!null_ && key.typeId() == QMetaType::Double) {
    if (null_) return;
    if (number_) value_ = key.toDouble();
    if (number_ && !asText) return;
    // A text key shares the record's characters; reading them through a const view keeps it so.
    text_ = key.typeId() == QMetaType::QString ? *static_cast<const QString*>(key.constData())
                                               : key.toString();
    const QStringView text(text_);
    // The list grows while later keys are made and may move in memory, so a key keeps an index and
    // a count, not a pointer.
    std::vector<TSortRun>& runs = collation.Runs();
    firstRun_ = static_cast<std::int32_t>(runs.size());
    const auto size = static_cast<std::int32_t>(text.size());
    // The text Vol 007b gives three runs: 0 to 4, 4 to 7 and 7 to 8. The middle one has
    // NumberBegin 6 and Value 7.
    for (std::int32_t begin = 0; begin < size;) {
        const bool digits = text[begin].isDigit();
        std::int32_t end = begin;
        while (end < size && text[end].isDigit() == digits) ++end;
        TSortRun run{begin, end};
        if (digits) {
            // The last digit stays even when it is a zero: 000 becomes a number of length one with
            // value 0.
            run.NumberBegin = begin;
            while (run.NumberBegin + 1 < end && text[run.NumberBegin] == QLatin1Char('0')) ++run.NumberBegin;
            run.ValueFits = end - run.NumberBegin <= kDigitsThatFit;
            for (std::int32_t i = run.NumberBegin; i < end && run.ValueFits; ++i) {
                const char16_t digit = text[i].unicode();
                // isDigit also accepts decimal digits of other scripts. One of these ends the loop
                // with ValueFits false, and Value is then not used.
                run.ValueFits = digit >= u'0' && digit <= u'9';
                run.Value = run.Value * 10 + (digit - u'0');
            }
        } else {
            run.TextIndex = collation.TextIndexOf(text.sliced(begin, end - begin));
        }
        runs.push_back(run);
        begin = end;
    }
    runCount_ = static_cast<std::int32_t>(runs.size()) - firstRun_;
}

QStringView TGridSortKey::RunText(const TSortRun& run) const {
    return QStringView(text_).sliced(run.Begin, run.End - run.Begin);
}

QStringView TGridSortKey::RunNumber(const TSortRun& run) const {
    return QStringView(text_).sliced(run.NumberBegin, run.End - run.NumberBegin);
}

int Compare(const TGridSortKey& a, const TGridSortKey& b) {
    // Null comes before anything else, and two nulls are equal.
    if (a.null_ || b.null_) return static_cast<int>(!a.null_) - static_cast<int>(!b.null_);
    if (a.number_ && b.number_) return a.value_ < b.value_ ? -1 : (b.value_ < a.value_ ? 1 : 0);
    TRunCollation& collation = *a.collation_;
    const TSortRun* runsA = collation.Runs().data() + a.firstRun_;
    const TSortRun* runsB = collation.Runs().data() + b.firstRun_;
    const std::int32_t shared = std::min(a.runCount_, b.runCount_);
    for (std::int32_t i = 0; i < shared; ++i) {
        const TSortRun& runA = runsA[i];
        const TSortRun& runB = runsB[i];
        const bool digitsA = runA.TextIndex < 0;
        const bool digitsB = runB.TextIndex < 0;
        int order = 0;
        if (digitsA && digitsB) {
            const std::int32_t lengthA = runA.End - runA.NumberBegin;
            const std::int32_t lengthB = runB.End - runB.NumberBegin;
            // Without leading zeros the longer number is the larger: 9 comes before 12. 007 and 7
            // have the same length and value, so the next runs decide.
            if (lengthA != lengthB) {
                order = lengthA < lengthB ? -1 : 1;
            } else if (runA.ValueFits && runB.ValueFits) {
                order = runA.Value < runB.Value ? -1 : (runB.Value < runA.Value ? 1 : 0);
            } else {
                order = Sign(a.RunNumber(runA).compare(b.RunNumber(runB)));
            }
        } else if (!digitsA && !digitsB) {
            // The same index means the same text, which needs no ranks.
            if (runA.TextIndex != runB.TextIndex) order = collation.CompareTexts(runA.TextIndex, runB.TextIndex);
        } else {
            order = collation.CompareRuns(a.RunText(runA), b.RunText(runB));
        }
        if (order != 0) return order;
    }
    // With the shared runs equal, the key with fewer runs comes first: Vol 2 before Vol 2b. An
    // empty text has no runs and precedes other texts.
    return static_cast<int>(a.runCount_ > shared) - static_cast<int>(b.runCount_ > shared);
}

}  // namespace koralind::app
