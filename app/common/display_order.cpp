/*
 * Orders field values in two steps: a field is reduced to a sort key, a number or a text, and the
 * keys are then compared without the field. Both key makers choose between number and text through
 * NumberKeyOf, so keys of the same field are of one kind and can be mixed freely.
 */
#include "app/common/display_order.h"

#include "platform/db/field.h"

namespace koralind::app {
namespace {

// Leaves the last digit in place: "007" becomes "7" and "000" becomes "0", not an empty view.
QStringView WithoutLeadingZeros(QStringView digits) {
    while (digits.size() > 1 && digits.front() == QLatin1Char('0')) digits = digits.sliced(1);
    return digits;
}

}  // namespace

int CompareNatural(const QCollator& collator, const QString& a, const QString& b) {
    qsizetype i = 0;
    qsizetype j = 0;
    while (i < a.size() && j < b.size()) {
        const bool digitsA = a[i].isDigit();
        const bool digitsB = b[j].isDigit();
        qsizetype endA = i;
        qsizetype endB = j;
        while (endA < a.size() && a[endA].isDigit() == digitsA) ++endA;
        while (endB < b.size() && b[endB].isDigit() == digitsB) ++endB;
        const QStringView partA = QStringView(a).sliced(i, endA - i);
        const QStringView partB = QStringView(b).sliced(j, endB - j);
        int order = 0;
        if (digitsA && digitsB) {
            const QStringView numberA = WithoutLeadingZeros(partA);
            const QStringView numberB = WithoutLeadingZeros(partB);
            // Without leading zeros the longer run is the larger number, and runs of equal length
            // compare digit by digit. Nothing is converted, so a run of any length cannot
            // overflow.
            order = numberA.size() != numberB.size() ? (numberA.size() < numberB.size() ? -1 : 1)
                                                     : numberA.compare(numberB);
        } else if (partA != partB) {
            // Equal parts (a shared prefix, the same country) need no collator, the costly part
            // of sorting many records.
            order = collator.compare(partA, partB);
        }
        if (order != 0) return order < 0 ? -1 : 1;
        i = endA;
        j = endB;
    }
    // Every pair of parts was equal, so the text with something left goes last: "A" before "A2".
    // "a01" and "a1" both end here and answer 0 although the texts differ.
    return static_cast<int>(i < a.size()) - static_cast<int>(j < b.size());
}

namespace {

// The key of a field whose value does not sort as its text; null for one that does.
QVariant NumberKeyOf(const platform::db::TField& field) {
    switch (field.DataType()) {
        case platform::db::ftSmallint:
        case platform::db::ftInteger:
        case platform::db::ftWord:
        case platform::db::ftAutoInc:
        case platform::db::ftLargeint:
        case platform::db::ftFloat:
        case platform::db::ftCurrency:
        case platform::db::ftBCD:
        case platform::db::ftDate:
        case platform::db::ftTime:
        case platform::db::ftDateTime:
            // Dates and times go by their number as well, so the display format has no influence
            // on their order.
            return field.AsFloat();
        case platform::db::ftBoolean:
            return field.AsBoolean() ? 1.0 : 0.0;
        default:
            return {};
    }
}

}  // namespace

QVariant SortKeyOf(const platform::db::TField& field) {
    if (field.IsNull()) return {};
    QVariant key = NumberKeyOf(field);
    return key.isNull() ? QVariant(QString::fromStdString(field.DisplayText())) : key;
}

// Leaves out the IsNull test of SortKeyOf: an empty field passed here would get a key that is not
// null and so would not sort first.
QVariant SortKeyOfValue(const platform::db::TField& field, const QString& displayText) {
    QVariant key = NumberKeyOf(field);
    return key.isNull() ? QVariant(displayText) : key;
}

int CompareSortKeys(const QCollator& collator, const QVariant& a, const QVariant& b) {
    // A null key against a value gives 0 - 1 = -1, and two null keys give 0.
    if (a.isNull() || b.isNull()) return static_cast<int>(!a.isNull()) - static_cast<int>(!b.isNull());
    if (a.typeId() == QMetaType::Double && b.typeId() == QMetaType::Double) {
        const double x = a.toDouble();
        const double y = b.toDouble();
        return x < y ? -1 : (y < x ? 1 : 0);
    }
    return CompareNatural(collator, a.toString(), b.toString());
}

}  // namespace koralind::app
