/*
 * Turns the rows a cursor delivers into strings, so that a test can compare a whole result with
 * one literal. ReadRows walks the cursor and has each visible field converted by FieldText, which
 * sends numbers through FormatNumber; RowsText then joins the fields and rows. Reading moves the
 * cursor, and it starts again from the first row on each call.
 */
#pragma once

// The rows of a statement's result as text, for comparing results.

#include <cstdio>
#include <string>
#include <vector>

#include "engine/base/bcd.h"
#include "engine/cursor/data_cursor.h"
#include "engine/format/field_types.h"

namespace koralind::sql::statement_test {

using ResultRow = std::vector<std::string>;
using ResultRows = std::vector<ResultRow>;

// Six significant digits are kept: 30.0 gives "30" and 1234567 gives "1.23457e+06", so values that
// differ only beyond them compare equal. Negative zero is printed as "0".
inline std::string FormatNumber(double value) {
    char text[64];
    std::snprintf(text, sizeof text, "%.6g", value == 0 ? 0.0 : value);
    return text;
}

// One field of a record as text: "NULL", a number in a form both engines print alike, or the text.
inline std::string FieldText(const engine::TDataCursor& cursor,
                             const engine::TFieldDescriptor& field, const std::uint8_t* record) {
    using namespace engine;
    std::vector<std::uint8_t> value(512, 0);
    bool isNull = true;
    cursor.GetField(field.FieldNumber, record, isNull, value.data());
    if (isNull) return "NULL";
    // The argument only selects the type to read. Copying the bytes avoids reading the buffer
    // through a pointer of another type.
    const auto read = [&](auto sample) {
        decltype(sample) number{};
        std::memcpy(&number, value.data(), sizeof number);
        return number;
    };
    switch (field.FieldType) {
        case fldString:
            return reinterpret_cast<const char*>(value.data());
        case fldSmallInt:
        case fldBoolean:
            return FormatNumber(read(std::int16_t{}));
        case fldWord:
            return FormatNumber(read(std::uint16_t{}));
        case fldInteger:
        case fldDate:
        case fldTime:
            return FormatNumber(read(std::int32_t{}));
        case fldFloat:
        case fldTimestamp:
            return FormatNumber(read(double{}));
        case fldBCD:
            return FormatNumber(BCDToFloat(read(std::int64_t{})));
        // Other types, memos among them, give a fixed mark, so comparing results does not compare
        // their contents.
        default:
            return "?";
    }
}

// Every visible row of the cursor from its first, hidden columns left out.
inline ResultRows ReadRows(engine::TDataCursor& cursor) {
    ResultRows rows;
    std::vector<engine::TFieldDescriptor> fields;
    for (std::uint16_t number = 1; number <= cursor.GetFieldCount(); ++number) {
        const engine::TFieldDescriptor field = cursor.GetOwnFieldDesc(number);
        if (!field.Hidden) fields.push_back(field);
    }
    std::vector<std::uint8_t> record(cursor.GetRecordSize() + 16, 0);
    // First places the cursor before the first row, and the first Next then reads it. Any result
    // other than 0 ends the loop.
    cursor.First();
    while (cursor.Next(record.data()) == 0) {
        ResultRow row;
        for (const auto& field : fields) row.push_back(FieldText(cursor, field, record.data()));
        rows.push_back(std::move(row));
    }
    return rows;
}

// Each row ends in a line break: two rows of two fields give "1|10\n2|NULL\n". A result without
// rows gives an empty string.
inline std::string RowsText(const ResultRows& rows) {
    std::string text;
    for (const auto& row : rows) {
        for (std::size_t i = 0; i < row.size(); ++i) text += (i ? "|" : "") + row[i];
        text += "\n";
    }
    return text;
}

}  // namespace koralind::sql::statement_test
