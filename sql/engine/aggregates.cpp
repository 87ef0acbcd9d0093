#include "sql/engine/aggregates.h"

#include <algorithm>
#include <array>
#include <cstring>

#include "engine/base/bcd.h"
#include "engine/cursor/data_cursor.h"
#include "engine/format/field_descriptor.h"
#include "engine/format/field_types.h"
#include "engine/format/record_layout.h"
#include "sql/engine/data_query.h"
#include "sql/engine/sql_error.h"

namespace koralind::sql {

using namespace engine;

namespace {

using TValue = std::array<std::uint8_t, 256>;

template <class T>
T As(const TValue& value) {
    T result{};
    std::memcpy(&result, value.data(), sizeof(T));
    return result;
}

template <class T>
void Put(TValue& value, T number) {
    std::memcpy(value.data(), &number, sizeof(T));
}

// -1, 0 or 1: the order of two values of the type.
int Compare(std::uint8_t type, const TValue& a, const TValue& b) {
    const auto order = [](auto x, auto y) { return x < y ? -1 : (y < x ? 1 : 0); };
    switch (type) {
        case fldDate:
        case fldTime:
        case fldInteger:
            return order(As<std::int32_t>(a), As<std::int32_t>(b));
        case fldSmallInt:
        case fldBoolean:
            return order(As<std::int16_t>(a), As<std::int16_t>(b));
        case fldWord:
            return order(As<std::uint16_t>(a), As<std::uint16_t>(b));
        case fldFloat:
        case fldTimestamp:
            return order(As<double>(a), As<double>(b));
        case fldBCD:
            return order(BCDToCurrency(As<std::int64_t>(a)), BCDToCurrency(As<std::int64_t>(b)));
        default:
            return order(std::strcmp(reinterpret_cast<const char*>(a.data()),
                                     reinterpret_cast<const char*>(b.data())),
                         0);
    }
}

// accumulator + value in the column's type; false when a 32-bit total leaves its range (the
// column keeps its type, and a wrapped total would be a plausible but wrong number).
bool Add(std::uint8_t type, std::uint8_t scale, TValue& accumulator, const TValue& value) {
    switch (type) {
        case fldDate:
        case fldTime:
        case fldInteger: {
            std::int32_t total = 0;
            if (__builtin_add_overflow(As<std::int32_t>(accumulator), As<std::int32_t>(value),
                                       &total))
                return false;
            Put(accumulator, total);
            return true;
        }
        case fldSmallInt:
            Put(accumulator,
                static_cast<std::int16_t>(As<std::int16_t>(accumulator) + As<std::int16_t>(value)));
            return true;
        case fldWord:
            Put(accumulator, static_cast<std::uint16_t>(As<std::uint16_t>(accumulator) +
                                                        As<std::uint16_t>(value)));
            return true;
        case fldFloat:
        case fldTimestamp:
            Put(accumulator, As<double>(accumulator) + As<double>(value));
            return true;
        case fldBCD:
            Put(accumulator, CurrencyToBCD(scale, BCDToCurrency(As<std::int64_t>(accumulator)) +
                                                      BCDToCurrency(As<std::int64_t>(value))));
            return true;
        default:
            return true;
    }
}

// Whether the field holds the same stored bytes, NULL flag included, in both records: copying
// the one into the other would change nothing. Every row of a group holds the same value in a
// GROUP BY column, and rows are written through the same field conversion, so the copy of a
// plain column is most often this one. A BLOB's bytes name its value rather than hold it.
bool SameStoredValue(const TDataCursor& cursor, std::uint16_t number, const std::uint8_t* row,
                     const std::uint8_t* accumulator) {
    const TFieldDescriptor& field = cursor.GetOwnFieldDesc(number);
    if (field.FieldType == fldBlob || IsAutoIncField(field)) return false;
    return std::memcmp(row + field.Offset, accumulator + field.Offset,
                       std::size_t{1} + field.StoredSize) == 0;
}

// The bytes of an in-place value. The common sizes go as fixed-size copies: a copy of a length
// only known at run time became a string move whose start-up cost more than the folding.
void CopyValueBytes(std::uint8_t* to, const std::uint8_t* from, std::size_t size) {
    switch (size) {
        case 8:
            std::memcpy(to, from, 8);
            return;
        case 4:
            std::memcpy(to, from, 4);
            return;
        case 2:
            std::memcpy(to, from, 2);
            return;
        default:
            std::memcpy(to, from, size);
    }
}

// A result field read and written as the cursor's GetField and SetField would: in place when
// its stored bytes are its value (numbers, dates and times), which folding does for every row of
// a group, else through the cursor.
class TFoldedField {
public:
    TFoldedField(TDataCursor& cursor, std::uint16_t number)
        : cursor_(cursor), number_(number), field_(cursor.GetOwnFieldDesc(number)) {
        // A stored size is one byte, so every value fits a TValue.
        inPlace_ = !IsAutoIncField(field_) && field_.FieldType != fldString &&
                   field_.FieldType != fldBlob && field_.FieldType != fldBoolean &&
                   field_.FieldType != fldBytes;
    }
    // Whether the value is NULL.
    bool Read(const std::uint8_t* record, TValue& value) const {
        if (!inPlace_) {
            bool isNull = true;
            cursor_.GetField(number_, record, isNull, value.data());
            return isNull;
        }
        CopyValueBytes(value.data(), record + field_.Offset + 1, field_.StoredSize);
        return record[field_.Offset] == kNullFlag;
    }
    void Write(std::uint8_t* record, const TValue& value) {
        if (!inPlace_) {
            cursor_.SetField(number_, record, true, value.data());
            return;
        }
        CopyValueBytes(record + field_.Offset + 1, value.data(), field_.StoredSize);
        record[field_.Offset] = kValueFlag;
    }

private:
    TDataCursor& cursor_;
    std::uint16_t number_;
    const TFieldDescriptor& field_;
    bool inPlace_ = false;
};

}  // namespace

void AccumulateGroupRow(TDataQuery& query, bool first, const std::uint8_t* row,
                        std::uint8_t* accumulator) {
    TDataCursor& cursor = *query.ResultCursor();
    const auto& counters = query.Plan.AvgCounterFields;
    for (std::size_t i = 0; i < query.ResultFields.size(); ++i) {
        const TResultField& column = *query.ResultFields[i];
        const auto number = static_cast<std::uint16_t>(column.ResultFieldNumber);
        if (column.Aggregate == akNone && !first &&
            SameStoredValue(cursor, number, row, accumulator))
            continue;
        TFoldedField folded(cursor, number);
        // The values below are left unset: each is filled before it is read, and clearing their
        // 256 bytes for every column of every row cost more than the folding itself.
        TValue value;
        const bool valueNull = folded.Read(row, value);
        if (column.Aggregate == akNone) {
            if (!first && !valueNull) {
                if (column.ResultType == fldBlob) {
                    cursor.SetBlobID(number, accumulator, false,
                                     cursor.GetBlobID(number, row, false));
                }
                cursor.SetField(number, accumulator, true, value.data());
            }
            continue;
        }
        if (column.Aggregate == akAvg && i < counters.size() && counters[i] != 0) {
            TFoldedField counter(cursor, counters[i]);
            TValue count;
            bool countNull = true;
            if (!first) countNull = counter.Read(accumulator, count);
            if (!valueNull || first) {
                const std::int32_t counted =
                    (countNull ? 0 : As<std::int32_t>(count)) + (valueNull ? 0 : 1);
                Put(count, counted);
                if (!valueNull) counter.Write(accumulator, count);
            }
        }
        if (first || valueNull) continue;
        TValue total;
        const bool totalNull = folded.Read(accumulator, total);
        if (totalNull) {
            total = value;
        } else if (column.Aggregate == akMin || column.Aggregate == akMax) {
            const int order = Compare(column.ResultType, value, total);
            if ((column.Aggregate == akMin && order < 0) ||
                (column.Aggregate == akMax && order > 0))
                total = value;
        } else if (!Add(column.ResultType, column.ResultScale, total, value)) {
            RaiseSqlError("The total of column '" + column.ResultName +
                          "' exceeds the range of a 32-bit integer");
        }
        folded.Write(accumulator, total);
    }
}

void FinishAverages(TDataQuery& query, std::uint8_t* row) {
    TDataCursor& cursor = *query.ResultCursor();
    const auto& counters = query.Plan.AvgCounterFields;
    for (std::size_t i = 0; i < query.ResultFields.size() && i < counters.size(); ++i) {
        if (counters[i] == 0) continue;
        const auto number = static_cast<std::uint16_t>(query.ResultFields[i]->ResultFieldNumber);
        TValue sum{};
        TValue count{};
        bool sumNull = true;
        bool countNull = true;
        cursor.GetField(number, row, sumNull, sum.data());
        cursor.GetField(counters[i], row, countNull, count.data());
        const std::int32_t counted = countNull ? 0 : As<std::int32_t>(count);
        TValue average{};
        Put(average, counted == 0 || sumNull ? 0.0 : As<double>(sum) / counted);
        cursor.SetField(number, row, true, average.data());
    }
}

}  // namespace koralind::sql
