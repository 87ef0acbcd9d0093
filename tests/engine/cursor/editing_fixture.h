/*
 * Supplies a five-field table layout and a test base class with helpers that fill, find and
 * compare records. SetUp prepares only the table directory, so a test first creates its table in
 * tables_, then calls Open, and passes the resulting cursor to the helpers. A record is a plain
 * byte buffer owned by the test; the cursor knows where the fields lie, so a buffer should be used
 * only with cursors on the table it was made for. Integer nulls go in as an empty optional, and
 * nulls of integers and text come out as one.
 */
#pragma once

// Tables and record helpers for the cursor editing and BLOB tests: records are built and read
// through the cursor's own field access, and positioned on through the primary index.

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "engine/base/byte_order.h"
#include "engine/base/engine_error.h"
#include "engine/cursor/data_cursor.h"
#include "engine/format/field_types.h"
#include "engine_error_code.h"
#include "tests/engine/cursor/cursor_test_support.h"
#include "tests/engine/cursor/table_consistency.h"

namespace koralind::engine::editing_testing {

using cursor_testing::CursorTables;
using cursor_testing::IndexLayout;
using cursor_testing::IntegerField;
using cursor_testing::StringField;
using cursor_testing::TableLayout;
using TBuffer = std::vector<std::uint8_t>;

using test::CodeOf;

// Takes no length, unlike StringField.
inline TFieldDescriptor TypedField(std::uint16_t number, const std::string& name,
                                   std::uint8_t type) {
    TFieldDescriptor field;
    field.FieldNumber = number;
    field.FieldName = name;
    field.FieldType = type;
    if (type == fldBlob) field.SubType = fldstMemo;
    // Comes last because the stored size is worked out from the descriptor filled in above.
    SetStoredSize(field);
    return field;
}

// Fields: 1 Id (primary), 2 Name, 3 Qty, 4 Note (BLOB), 5 Code (unique secondary ByCode);
// Name has the non-unique secondary ByName.
constexpr std::uint16_t kId = 1;
constexpr std::uint16_t kName = 2;
constexpr std::uint16_t kQty = 3;
constexpr std::uint16_t kNote = 4;
constexpr std::uint16_t kCode = 5;

// Pass false for a table without primary index. Find cannot be used on such a table, because it
// selects that index.
inline TableLayout ItemsLayout(bool withPrimary = true) {
    TableLayout layout;
    layout.Fields = {IntegerField(kId, "Id"), StringField(kName, "Name", 10),
                     IntegerField(kQty, "Qty"), TypedField(kNote, "Note", fldBlob),
                     IntegerField(kCode, "Code")};
    if (withPrimary) layout.Primary = IndexLayout{"", {kId}};
    // Leaving out the third value makes an index unique: two items may share a Name, but not a
    // Code.
    layout.Secondaries = {IndexLayout{"ByName", {kName}, false}, IndexLayout{"ByCode", {kCode}}};
    return layout;
}

class EditingFixture : public ::testing::Test {
protected:
    // InMemory is asked here and not in a constructor, where a virtual call would not reach the
    // override of a derived class. A derived SetUp has to call this one, or tables_ stays null.
    void SetUp() override { tables_ = std::make_unique<CursorTables>(InMemory()); }
    virtual bool InMemory() const { return false; }

    // The table must already exist. Name and storage kind are set before Open because an open
    // cursor refuses to change them.
    std::unique_ptr<TDataCursor> Open(const std::string& name) {
        auto cursor = std::make_unique<TDataCursor>(tables_->Directory());
        cursor->SetTableName(name);
        cursor->SetInMemory(tables_->InMemory());
        cursor->Open();
        return cursor;
    }

    static TBuffer NewRecord(TDataCursor& cursor) {
        TBuffer record(cursor.GetRecordSize());
        cursor.InitRecord(record.data());
        return record;
    }

    // An empty optional stores null: SetField then gets a null pointer, and the unfilled bytes are
    // never handed over.
    static void SetInt(TDataCursor& cursor, TBuffer& record, std::uint16_t field,
                       std::optional<std::int32_t> value) {
        std::uint8_t bytes[4];
        if (value) PutI32(bytes, 0, *value);
        cursor.SetField(field, record.data(), false, value ? bytes : nullptr);
    }

    // No length is passed on, so the terminating zero from c_str has to mark the end of the text.
    static void SetText(TDataCursor& cursor, TBuffer& record, std::uint16_t field,
                        const std::string& text) {
        cursor.SetField(field, record.data(), false,
                        reinterpret_cast<const std::uint8_t*>(text.c_str()));
    }

    static std::optional<std::int32_t> IntOf(TDataCursor& cursor, const TBuffer& record,
                                             std::uint16_t field) {
        // Starts as true, so a field counts as null unless GetField says otherwise.
        bool isNull = true;
        std::uint8_t bytes[8] = {};
        cursor.GetField(field, record.data(), isNull, bytes);
        if (isNull) return std::nullopt;
        return GetI32(bytes, 0);
    }

    static std::optional<std::string> TextOf(TDataCursor& cursor, const TBuffer& record,
                                             std::uint16_t field) {
        bool isNull = true;
        // One zero byte more than the stored size, so the text is terminated even when the value
        // fills the field completely.
        std::vector<std::uint8_t> bytes(cursor.GetFieldDesc(field).StoredSize + 1u, 0);
        cursor.GetField(field, record.data(), isNull, bytes.data());
        if (isNull) return std::nullopt;
        return std::string(reinterpret_cast<const char*>(bytes.data()));
    }

    // Leaves the BLOB open; finishing with it is up to the caller. A failed ASSERT returns from
    // this helper only, and the calling test carries on.
    static void PutBlob(TDataCursor& cursor, TBuffer& record, const std::string& value) {
        ASSERT_EQ(cursor.OpenBlob(kNote, record.data(), true, false, TBlobBuffer::kOpenForWriting),
                  0);
        // Drops the old value first. Writing 3 bytes over a value of 10 would otherwise leave 7
        // old bytes at the end.
        ASSERT_EQ(cursor.TruncateBlob(kNote, record.data(), false, 0), 0);
        ASSERT_EQ(cursor.WriteBlob(kNote, record.data(), false,
                                   static_cast<std::int32_t>(value.size()), value.data(), 0),
                  0);
    }

    // Takes the record by value, so opening and closing the BLOB changes only this copy of the
    // buffer. It uses EXPECT because ASSERT needs a function that returns void.
    static std::string BlobOf(TDataCursor& cursor, TBuffer record) {
        EXPECT_EQ(cursor.OpenBlob(kNote, record.data(), false, false, TBlobBuffer::kOpenForReading),
                  0);
        std::int32_t size = 0;
        EXPECT_EQ(cursor.GetBlobSize(kNote, record.data(), false, size), 0);
        // The size has to be known before the read, as it sets the length of the target. An empty
        // BLOB gives an empty string, and the read of 0 bytes must still succeed.
        std::string value(static_cast<std::size_t>(size), '\0');
        std::int32_t read = 0;
        EXPECT_EQ(cursor.ReadBlob(kNote, record.data(), false, read, size, value.data(), 0), 0);
        EXPECT_EQ(cursor.CloseBlob(kNote, record.data(), false), 0);
        return value;
    }

    // Note is not set and stays as InitRecord left it; use PutBlob to give the item a BLOB.
    TBuffer Item(TDataCursor& cursor, std::int32_t id, const std::string& name, std::int32_t qty,
                 std::int32_t code) {
        TBuffer record = NewRecord(cursor);
        SetInt(cursor, record, kId, id);
        SetText(cursor, record, kName, name);
        SetInt(cursor, record, kQty, qty);
        SetInt(cursor, record, kCode, code);
        return record;
    }

    // Positions on the record with the id through the primary index; its contents, or nothing.
    static std::optional<TBuffer> Find(TDataCursor& cursor, std::int32_t id) {
        // The switch is not undone: a cursor that was on ByName stays on the primary index
        // afterwards.
        cursor.SetIndexNumber(kPrimaryIndex);
        TBuffer key(cursor.GetRecordSize());
        // Only Id is filled in, since it is the one field of the primary index.
        SetInt(cursor, key, kId, id);
        TBuffer found(cursor.GetRecordSize());
        if (!cursor.FindKey(false, key.data(), 1, false, 0, found.data())) return std::nullopt;
        return found;
    }

    static void ExpectConsistent(TDataCursor& cursor) {
        const std::vector<std::string> faults = CheckTableConsistency(cursor);
        // The message is evaluated only when the check fails, so front is not called on an empty
        // list. Only the first fault is printed.
        EXPECT_TRUE(faults.empty()) << faults.front();
    }

    std::unique_ptr<CursorTables> tables_;
};

}  // namespace koralind::engine::editing_testing
