#pragma once

#include <QCollator>
#include <QString>
#include <QVariant>

namespace koralind::platform::db {
class TField;
}

namespace koralind::app {

// The order in which the record grid and the collection explorer show values, so that both list
// the same values alike.

// Texts by the collator, except that runs of digits compare as the numbers they are ("Title 5" before
// "Title 12", "2" before "10"). Answers -1, 0 or 1.
int CompareNatural(const QCollator& collator, const QString& a, const QString& b);

// What a field's value sorts by: its number for numbers, dates and times, 0 or 1 for a check box,
// else its display text; null when the field is empty.
QVariant SortKeyOf(const platform::db::TField& field);
// The same for a field the caller knows is not empty and whose display text it holds already: a
// text's key shares it.
QVariant SortKeyOfValue(const platform::db::TField& field, const QString& displayText);

// Two sort keys: an empty one first, numbers by value, texts by CompareNatural.
int CompareSortKeys(const QCollator& collator, const QVariant& a, const QVariant& b);

}  // namespace koralind::app
