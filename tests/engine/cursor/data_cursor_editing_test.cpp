/*
 * Drives record editing through TDataCursor against small tables built on the spot: how values
 * enter a record buffer, what an insert, update or delete refuses, and what remains afterwards. A
 * test fills a TableLayout, has tables_ create the table, and opens one or two cursors on it. The
 * caller owns the record buffer; setters change only that buffer, and the table changes when
 * InsertRecord, ModifyRecord or DeleteRecord is given it. Refusals are compared as error codes
 * through CodeOf, where 0 stands for success. Tests that change a table often end in
 * ExpectConsistent, so a half-done change shows up even when the visible values look right.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "engine/base/byte_order.h"
#include "engine/base/engine_error.h"
#include "engine/cursor/data_cursor.h"
#include "engine/format/data_header.h"
#include "engine/format/field_types.h"
#include "engine/format/record_layout.h"
#include "platform/convert_error.h"
#include "platform/date_time.h"
#include "tests/engine/cursor/cursor_test_support.h"
#include "tests/engine/cursor/editing_fixture.h"
#include "tests/engine/cursor/table_consistency.h"
#include "tests/engine/table/data_table_fixture.h"

namespace koralind::engine::editing_testing {
namespace {

class EditingTest : public EditingFixture {};

// ---- field rules -----------------------------------------------------------------------------

TEST_F(EditingTest, StringFieldsAreCutTrimmedAndCased) {
    TableLayout layout;
    layout.Fields = {StringField(1, "Plain", 5), StringField(2, "Upper", 5)};
    // Only the second field converts case, so one input shows cutting and trimming alone in the
    // first and together with the conversion in the second.
    layout.Fields[1].CaseConversion = ccUpperCase;
    tables_->Create("TEXTS", layout);
    auto cursor = Open("TEXTS");
    struct Case {
        const char* input;
        // No value means the field must read back as NULL, which is what blank and empty input
        // become.
        std::optional<std::string> plain;
        std::optional<std::string> upper;
    };
    // The cut comes before the trim: "ab   cd" is cut to the five bytes "ab   " and then trimmed
    // to "ab". Trimming first would find nothing at the end and leave the spaces in. In the last
    // row the letter takes one byte and each euro sign three, so the first sign ends at byte 4 and
    // the second would end at byte 7 and is dropped whole.
    const Case cases[] = {
        {"   ", std::nullopt, std::nullopt},
        {"", std::nullopt, std::nullopt},
        {"abc  ", "abc", "ABC"},
        {"abcdefg", "abcde", "ABCDE"},
        {"ab   cd", "ab", "AB"},
        // Two bytes a character: the third would end past byte 5.
        {"\xC3\xA4\xC3\xB6\xC3\xBC", "\xC3\xA4\xC3\xB6", "\xC3\x84\xC3\x96"},
        {"a\xE2\x82\xAC\xE2\x82\xAC", "a\xE2\x82\xAC", "A\xE2\x82\xAC"},
    };
    for (const Case& c : cases) {
        TBuffer record = NewRecord(*cursor);
        SetText(*cursor, record, 1, c.input);
        SetText(*cursor, record, 2, c.input);
        EXPECT_EQ(TextOf(*cursor, record, 1), c.plain) << c.input;
        EXPECT_EQ(TextOf(*cursor, record, 2), c.upper) << c.input;
    }
}

// Bytes that are no UTF-8 text are refused, naming the field, and the record keeps its value;
// what lies beyond the field's size is cut away unread, as a long text is.
TEST_F(EditingTest, TextThatIsNotUtf8IsRefused) {
    TableLayout layout;
    layout.Fields = {IntegerField(1, "Id"), StringField(2, "Word", 10)};
    // The primary key on Id is why the loop counts id up: a repeated value would be refused as a
    // duplicate and hide what the text did.
    layout.Primary = IndexLayout{"", {1}};
    tables_->Create("WORDS", layout);
    auto cursor = Open("WORDS");
    struct Case {
        std::string input;
        std::optional<std::string> stored;  // none: refused
    };
    // Twelve bytes against a field of ten, with no lead byte anywhere, so no character boundary
    // exists at which the text could be cut. It has to be refused, not shortened to nothing.
    const std::string run(12, '\x80');
    // The size of ten bytes decides the close cases. Nine letters and a bad byte make ten, so the
    // bad byte would be stored and the text is refused; after ten letters the same byte is the
    // eleventh and is never looked at. Nine letters and a euro sign make twelve bytes, so the sign
    // is dropped and nine remain. The accepted mixed text takes 2 + 3 + 4 = 9 bytes and fits.
    const Case cases[] = {
        {run, std::nullopt},                     // a run of continuation bytes past the size
        {std::string(3, '\x80'), std::nullopt},  // ... and within it
        {"ab\xC3", std::nullopt},                // a character cut short at the end
        {"\xC3(bc", std::nullopt},               // a lead byte without its continuation
        {"a\xFF", std::nullopt},                 // a byte no UTF-8 text holds
        {"\xC0\xAF", std::nullopt},              // an overlong form of '/'
        {"\xED\xA0\x80", std::nullopt},          // a UTF-16 surrogate
        {"\xF4\x90\x80\x80", std::nullopt},      // beyond U+10FFFF
        {"abcdefghi\x80", std::nullopt},         // the tenth byte, the last one stored
        {"abc", "abc"},
        {"\xC3\xA4\xE2\x82\xAC\xF0\x9F\x98\x80", "\xC3\xA4\xE2\x82\xAC\xF0\x9F\x98\x80"},
        {"abcdefghij\x80", "abcdefghij"},        // the bad byte lies past the size
        {"abcdefghi\xE2\x82\xAC", "abcdefghi"},  // a whole character that does not fit
    };
    std::int32_t id = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::PrintToString(c.input));
        TBuffer record = NewRecord(*cursor);
        SetInt(*cursor, record, 1, ++id);
        // Gives the field a known value first, so that a refused SetText can be shown to have left
        // it alone.
        SetText(*cursor, record, 2, "kept");
        // Both outcomes are checked: a refusal that does not come fails after the call, and one
        // that should not come fails in the handler.
        try {
            SetText(*cursor, record, 2, c.input);
            EXPECT_TRUE(c.stored.has_value())
                << "taken as " << TextOf(*cursor, record, 2).value_or("NULL");
        } catch (const EOSTRELEngineError& error) {
            EXPECT_FALSE(c.stored.has_value()) << error.what();
            EXPECT_EQ(error.ErrorCode(), errTextNotUtf8);
            EXPECT_EQ(error.FieldName(), "Word");
            EXPECT_NE(std::string(error.what()).find("'Word'"), std::string::npos) << error.what();
        }
        EXPECT_EQ(TextOf(*cursor, record, 2), c.stored.value_or("kept"));
        // The record is inserted after a refusal too, with "kept" in it. The refused call must
        // leave the buffer usable, and the count below therefore equals the number of cases.
        cursor->InsertRecord(record.data(), false);
    }
    EXPECT_EQ(cursor->GetRecordCount(), static_cast<std::int32_t>(std::size(cases)));
    ExpectConsistent(*cursor);
}

TEST_F(EditingTest, BooleansAreStoredAsZeroOrOne) {
    TableLayout layout;
    layout.Fields = {TypedField(1, "Flag", fldBoolean)};
    tables_->Create("FLAGS", layout);
    auto cursor = Open("FLAGS");
    // Anything but zero becomes 1, negative values and the largest 16-bit value included.
    for (const auto& [input, stored] :
         {std::pair<std::int16_t, std::int16_t>{0, 0}, {1, 1}, {2, 1}, {-1, 1}, {32767, 1}}) {
        TBuffer record = NewRecord(*cursor);
        std::uint8_t bytes[2];
        PutI16(bytes, 0, input);
        cursor->SetField(1, record.data(), false, bytes);
        // Starts as true, so the check below holds only if GetField clears it.
        bool isNull = true;
        std::uint8_t out[2] = {};
        cursor->GetField(1, record.data(), isNull, out);
        EXPECT_FALSE(isNull);
        EXPECT_EQ(GetI16(out, 0), stored) << input;
    }
}

TEST_F(EditingTest, AutoIncrementFieldShowsTheRecordId) {
    TableLayout layout;
    layout.Fields = {cursor_testing::AutoIncField(1, "Auto"), StringField(2, "Name", 10)};
    tables_->Create("AUTO", layout);
    auto cursor = Open("AUTO");
    TBuffer record = NewRecord(*cursor);
    // Writes the record id straight into the buffer without touching field 1. The field still
    // reads 77, because an auto-increment field has no value of its own and shows that id.
    TDataCursor::SetRecordID(record.data(), 77);
    EXPECT_EQ(IntOf(*cursor, record, 1), 77);
    // Setting NULL is ignored here: the id stays 77.
    SetInt(*cursor, record, 1, std::nullopt);
    EXPECT_EQ(IntOf(*cursor, record, 1), 77);
    // The link works the other way as well: a value set in the field becomes the record id.
    SetInt(*cursor, record, 1, 5);
    EXPECT_EQ(TDataCursor::GetRecordID(record.data()), 5);
}

TEST_F(EditingTest, DefaultsFillNewRecords) {
    TableLayout layout;
    layout.Fields = {TypedField(1, "Day", fldDate),
                     TypedField(2, "Flag", fldBoolean),
                     IntegerField(3, "Count"),
                     StringField(4, "Label", 10),
                     TypedField(5, "Stamp", fldTimestamp),
                     TypedField(6, "Note", fldBlob)};
    // The defaults are given as text and turned into each field's type when a new record is made.
    // The date and time words are written here in different cases, and both are understood.
    layout.Fields[0].DefaultValue = "date";
    layout.Fields[1].DefaultValue = "True";
    layout.Fields[2].DefaultValue = "42";
    layout.Fields[3].DefaultValue = "none";
    layout.Fields[4].DefaultValue = "NOW";
    tables_->Create("DEFAULTS", layout);
    auto cursor = Open("DEFAULTS");
    // The platform's date counts from another day than the stored one, and kDateDelta bridges the
    // two. It is read before the record is made, so it can never be later than the default's own
    // reading of the clock unless the clock is set back.
    const std::int32_t today =
        static_cast<std::int32_t>(std::floor(platform::Date())) + platform::kDateDelta;
    TBuffer record = NewRecord(*cursor);
    const std::optional<std::int32_t> day = IntOf(*cursor, record, 1);
    ASSERT_TRUE(day);
    // Midnight may pass between reading the clock above and filling the record, hence the second
    // accepted day.
    EXPECT_TRUE(*day == today || *day == today + 1);
    bool isNull = true;
    std::uint8_t flag[2] = {};
    cursor->GetField(2, record.data(), isNull, flag);
    EXPECT_FALSE(isNull);
    EXPECT_EQ(GetI16(flag, 0), 1);
    EXPECT_EQ(IntOf(*cursor, record, 3), 42);
    EXPECT_EQ(TextOf(*cursor, record, 4), "none");
    std::uint8_t stamp[8] = {};
    cursor->GetField(5, record.data(), isNull, stamp);
    EXPECT_FALSE(isNull);
    // A timestamp counts milliseconds on the same day scale, so today times kMSecsPerDay is last
    // midnight, the earliest moment the default can hold.
    EXPECT_GE(GetF64(stamp, 0), static_cast<double>(today) * platform::kMSecsPerDay);
    // The BLOB has no default and must be NULL. isNull was false after the previous call, so the
    // true has to come from this one; only the flag is wanted, so no output buffer is passed.
    cursor->GetField(6, record.data(), isNull, nullptr);
    EXPECT_TRUE(isNull);
}

// ---- validation ------------------------------------------------------------------------------

TEST_F(EditingTest, ValidationRefusesInsertsAndUpdates) {
    TableLayout layout;
    layout.Fields = {IntegerField(1, "Req"), IntegerField(2, "Low"), IntegerField(3, "High"),
                     StringField(4, "Word", 10)};
    layout.Fields[0].Required = true;
    layout.Fields[1].MinValue = "1";
    layout.Fields[2].MaxValue = "10";
    layout.Fields[3].MinValue = "b";
    layout.Primary = IndexLayout{"", {1}};
    tables_->Create("CHECKS", layout);
    auto cursor = Open("CHECKS");
    // A code of 0 means the insert must succeed, and the field name is then not compared.
    struct Case {
        std::optional<std::int32_t> req, low, high;
        const char* word;
        int code;
        const char* field;
    };
    // Each refused row breaks a single rule, so the code and the field name are unambiguous. The
    // last row sits exactly on two limits, Low 1 and High 10, which shows that both are inclusive.
    // Its Req of 1 was also used by refused rows before it, so it would clash if one of them had
    // left a key behind.
    const Case cases[] = {
        {std::nullopt, 1, 1, "b", errValueRequired, "Req"},
        {1, std::nullopt, 1, "b", errBelowMinimum, "Low"},  // null reads as 0
        {1, 0, 1, "b", errBelowMinimum, "Low"},
        {1, 1, 11, "b", errAboveMaximum, "High"},
        {1, 1, 1, "a", errBelowMinimum, "Word"},
        {1, 1, 10, "c", 0, ""},
    };
    for (const Case& c : cases) {
        TBuffer record = NewRecord(*cursor);
        SetInt(*cursor, record, 1, c.req);
        SetInt(*cursor, record, 2, c.low);
        SetInt(*cursor, record, 3, c.high);
        SetText(*cursor, record, 4, c.word);
        EXPECT_EQ(CodeOf([&] { cursor->InsertRecord(record.data(), true); }), c.code) << c.field;
        if (c.code != 0) {
            // Slot 0 of the error context names the field that broke the rule.
            EXPECT_EQ(GetErrorContextName(0), c.field);
        }
    }
    EXPECT_EQ(cursor->GetRecordCount(), 1);
    TBuffer current(cursor->GetRecordSize());
    // The one accepted insert left the cursor on its record, so this reads that row back for the
    // update check.
    ASSERT_EQ(cursor->GetCurrentRecord(current.data(), false), 0);
    SetInt(*cursor, current, 1, std::nullopt);
    // Updates go through the same required check as inserts.
    EXPECT_EQ(CodeOf([&] { cursor->ModifyRecord(current.data(), false, true); }), errValueRequired);
    ExpectConsistent(*cursor);
}

// ---- insert ----------------------------------------------------------------------------------

TEST_F(EditingTest, DuplicateKeyLeavesNoTrace) {
    tables_->Create("ITEMS", ItemsLayout());
    auto cursor = Open("ITEMS");
    TBuffer first = Item(*cursor, 1, "alpha", 1, 10);
    cursor->InsertRecord(first.data(), true);
    TDataTable& table = *cursor->Table();
    // Taken after the first insert and compared after both refusals: a refused insert must use up
    // neither a record number nor an id.
    const std::int32_t nextRecord = table.DataFile().NextRecord();
    const std::int32_t lastId = table.DataFile().LastAutoInc();
    // Selected only so that the check further down can show that refused inserts leave the
    // caller's index in place.
    cursor->SetIndexNumber(1);

    // The primary key is new, the unique ByCode key is not: nothing of the primary may stay.
    TBuffer clash = Item(*cursor, 2, "beta", 2, 10);
    PutBlob(*cursor, clash, "a value");
    EXPECT_EQ(CodeOf([&] { cursor->InsertRecord(clash.data(), true); }), errDuplicateKey);
    // Slot 2 of the error context names the index on which the clash arose.
    EXPECT_EQ(GetErrorContextName(2), "ByCode");
    // The opposite clash: the code 30 is new, but the primary key 1 is taken.
    TBuffer samePrimary = Item(*cursor, 1, "gamma", 3, 30);
    EXPECT_EQ(CodeOf([&] { cursor->InsertRecord(samePrimary.data(), true); }), errDuplicateKey);

    EXPECT_EQ(table.DataFile().NextRecord(), nextRecord);
    EXPECT_EQ(table.DataFile().LastAutoInc(), lastId);
    EXPECT_EQ(table.IndexFile().RecordCount(), 1);
    EXPECT_FALSE(table.WriteLockHeld());
    // nextRecord is the number the refused inserts would have been given, so a lock left over from
    // them would be found here.
    EXPECT_FALSE(table.IsCursorLocked(nextRecord));
    EXPECT_FALSE(table.IsRecordLocked(nextRecord));
    EXPECT_EQ(cursor->GetIndexNumber(), 1);
    ExpectConsistent(*cursor);
    EXPECT_FALSE(Find(*cursor, 2));

    // The open BLOB is still the caller's: correcting the key posts it.
    SetInt(*cursor, clash, kCode, 20);
    // The same buffer goes in again with only the code changed. It receives nextRecord, the number
    // the refusals did not consume.
    cursor->InsertRecord(clash.data(), true);
    EXPECT_EQ(cursor->CurrentRecordNumber(), nextRecord);
    const std::optional<TBuffer> stored = Find(*cursor, 2);
    ASSERT_TRUE(stored);
    EXPECT_EQ(BlobOf(*cursor, *stored), "a value");
    // Posting the record closes its BLOB; an open one left behind would still be counted.
    EXPECT_EQ(cursor->OpenBlobCount(), 0);
    ExpectConsistent(*cursor);
}

// A record wider than an insert keeps on the stack takes the same way: written whole, and a
// refused insert leaves the caller's record as it gave it.
TEST_F(EditingTest, WideRecordsAreInsertedWhole) {
    constexpr std::uint16_t kTexts = 12;
    TableLayout layout;
    layout.Fields = {IntegerField(1, "Id")};
    for (std::uint16_t field = 2; field <= kTexts + 1; ++field)
        layout.Fields.push_back(StringField(field, "T" + std::to_string(field), 250));
    layout.Primary = IndexLayout{"", {1}};
    // Indexes the last field, number 13, so the key is taken from the far end of the record and
    // goes wrong if the tail is not carried along.
    layout.Secondaries = {IndexLayout{"ByLast", {kTexts + 1}, false}};
    tables_->Create("WIDE", layout);
    auto cursor = Open("WIDE");
    // Guards the premise: with shorter texts the record might no longer be a wide one and the test
    // would pass without testing anything. Twelve texts of 250 bytes already make 3000.
    ASSERT_GT(cursor->GetRecordSize(), 3000);
    // Each field repeats its own letter 249 times, so a shifted or mixed-up field is noticed. For
    // id 1 the base is 'b', which gives 'd' in field 2 and 'o' in field 13.
    const auto text = [](std::uint16_t field, char base) {
        return std::string(249, static_cast<char>(base + field));
    };
    const auto wide = [&](std::int32_t id, char base) {
        TBuffer record = NewRecord(*cursor);
        SetInt(*cursor, record, 1, id);
        for (std::uint16_t field = 2; field <= kTexts + 1; ++field)
            SetText(*cursor, record, field, text(field, base));
        return record;
    };
    for (std::int32_t id = 1; id <= 3; ++id) {
        TBuffer record = wide(id, static_cast<char>('a' + id));
        cursor->InsertRecord(record.data(), false);
    }
    // Key 2 is taken. The capital base gives letters that no stored row holds, so any byte of this
    // record that reached the table would show in the comparison below.
    TBuffer clash = wide(2, 'A');
    const TBuffer given = clash;
    EXPECT_EQ(CodeOf([&] { cursor->InsertRecord(clash.data(), false); }), errDuplicateKey);
    // Compares the whole buffer, not just the fields: nothing the insert works out for itself may
    // leak into the caller's record when it is refused.
    EXPECT_EQ(clash, given);
    for (std::int32_t id = 1; id <= 3; ++id) {
        const std::optional<TBuffer> stored = Find(*cursor, id);
        ASSERT_TRUE(stored) << id;
        for (std::uint16_t field = 2; field <= kTexts + 1; ++field)
            EXPECT_EQ(TextOf(*cursor, *stored, field), text(field, static_cast<char>('a' + id)));
    }
    ExpectConsistent(*cursor);
}

TEST_F(EditingTest, ResultTableWithoutKeptIndexesTakesDuplicates) {
    tables_->Create("ITEMS", ItemsLayout());
    auto cursor = Open("ITEMS");
    // Set before the inserts. The second record repeats even the primary key and the unique code,
    // and both rows are still taken.
    cursor->SetResultTable(true);
    TBuffer record = Item(*cursor, 1, "a", 1, 1);
    cursor->InsertRecord(record.data(), false);
    record = Item(*cursor, 1, "a", 1, 1);
    EXPECT_EQ(CodeOf([&] { cursor->InsertRecord(record.data(), false); }), 0);
    EXPECT_EQ(cursor->Table()->IndexFile().RecordCount(), 2);
}

TEST_F(EditingTest, ReadOnlyCursorRefusesChanges) {
    tables_->Create("ITEMS", ItemsLayout());
    tables_->Add("ITEMS", {1, std::string("a"), 1, {}, 1});
    // Built by hand because the read-only flag has to be set before the cursor is opened.
    auto cursor = std::make_unique<TDataCursor>(tables_->Directory());
    cursor->SetTableName("ITEMS");
    cursor->SetReadOnly(true);
    cursor->Open();
    TBuffer record = Item(*cursor, 2, "b", 2, 2);
    EXPECT_EQ(CodeOf([&] { cursor->InsertRecord(record.data(), false); }), errAccessDenied);
    // Puts the cursor on a real record, so that the two refusals below are about access and not
    // about a missing record.
    ASSERT_EQ(cursor->Next(record.data()), 0);
    EXPECT_EQ(CodeOf([&] { cursor->ModifyRecord(record.data(), false, false); }), errAccessDenied);
    EXPECT_EQ(CodeOf([&] { cursor->DeleteRecord(record.data(), false); }), errAccessDenied);
}

TEST_F(EditingTest, SuppressedIdsMoveTheCounterUpOnly) {
    TableLayout layout;
    layout.Fields = {cursor_testing::AutoIncField(1, "Auto"), StringField(2, "Name", 10)};
    layout.Secondaries = {IndexLayout{"ByAuto", {1}}};
    tables_->Create("AUTO", layout);
    auto cursor = Open("AUTO");
    cursor->SetSuppressAutoIncValues(true);
    const auto insert = [&](std::int32_t id) {
        TBuffer record = NewRecord(*cursor);
        SetInt(*cursor, record, 1, id);
        cursor->InsertRecord(record.data(), true);
        return TDataCursor::GetRecordID(record.data());
    };
    EXPECT_EQ(insert(10), 10);
    EXPECT_EQ(cursor->GetLastAutoIncValue(), 10);
    // The id 5 is kept as given, yet the counter still goes one up, from 10 to 11: a lower id
    // never pulls it back. The 100 that follows is above the counter, which then jumps to it.
    EXPECT_EQ(insert(5), 5);
    EXPECT_EQ(cursor->GetLastAutoIncValue(), 11);
    EXPECT_EQ(insert(100), 100);
    EXPECT_EQ(cursor->GetLastAutoIncValue(), 100);

    cursor->SetSuppressAutoIncValues(false);
    // Puts the counter at the highest id there is. With suppression off the next insert assigns
    // its own id and starts over at 1, which is free because the table holds only 10, 5 and 100.
    cursor->Table()->DataFile().SetLastAutoInc(kMaxLogicalId);
    EXPECT_EQ(insert(0), 1);
    EXPECT_EQ(cursor->GetLastAutoIncValue(), 1);
    ExpectConsistent(*cursor);
}

// ---- update and delete -----------------------------------------------------------------------

TEST_F(EditingTest, ModifyMovesChangedKeysOnly) {
    tables_->Create("ITEMS", ItemsLayout());
    auto cursor = Open("ITEMS");
    // Codes are ten times the id, so code 10 belongs to row 1; the clash further down relies on
    // this.
    for (std::int32_t id = 1; id <= 5; ++id) {
        TBuffer record = Item(*cursor, id, "n" + std::to_string(id), id, id * 10);
        cursor->InsertRecord(record.data(), false);
    }
    std::optional<TBuffer> record = Find(*cursor, 3);
    ASSERT_TRUE(record);
    const std::int32_t id = TDataCursor::GetRecordID(record->data());
    SetText(*cursor, *record, kName, "renamed");
    // Changes the primary key as well as the name, while the code and quantity keep their values.
    // The old key 3 must vanish and 30 must lead to the same record.
    SetInt(*cursor, *record, kId, 30);
    cursor->ModifyRecord(record->data(), false, true);
    // The record id belongs to the row, not to its key, and survives the change.
    EXPECT_EQ(TDataCursor::GetRecordID(record->data()), id);
    EXPECT_FALSE(Find(*cursor, 3));
    ASSERT_TRUE(Find(*cursor, 30));
    ExpectConsistent(*cursor);

    // A unique clash on update changes nothing.
    record = Find(*cursor, 30);
    SetInt(*cursor, *record, kCode, 10);
    // The new key 31 is free and would be accepted alone; only the code clashes. So the update
    // must not leave the primary index moved when the unique one refuses.
    SetInt(*cursor, *record, kId, 31);
    EXPECT_EQ(CodeOf([&] { cursor->ModifyRecord(record->data(), false, true); }), errDuplicateKey);
    EXPECT_TRUE(Find(*cursor, 30));
    EXPECT_FALSE(Find(*cursor, 31));
    ExpectConsistent(*cursor);
}

TEST_F(EditingTest, DeleteRefusesARecordChangedUnderAnotherCursor) {
    tables_->Create("ITEMS", ItemsLayout());
    auto mine = Open("ITEMS");
    auto other = Open("ITEMS");
    TBuffer record = Item(*mine, 1, "a", 1, 1);
    mine->InsertRecord(record.data(), false);
    // A copy from before the other cursor's change, kept to be handed to the delete when it is out
    // of date.
    const std::optional<TBuffer> seen = Find(*mine, 1);
    ASSERT_TRUE(seen);

    std::optional<TBuffer> changed = Find(*other, 1);
    ASSERT_TRUE(changed);
    SetInt(*other, *changed, kQty, 99);
    other->ModifyRecord(changed->data(), false, true);

    // The stale copy still holds quantity 1 while the table holds 99, so the delete would remove a
    // change its caller never saw.
    EXPECT_EQ(CodeOf([&] { mine->DeleteRecord(seen->data(), true); }), errRecordChanged);
    const std::optional<TBuffer> still = Find(*mine, 1);
    ASSERT_TRUE(still);
    EXPECT_EQ(IntOf(*mine, *still, kQty), 99);
    // The refusal must also release record 1, or the second delete and other cursors would run
    // into the lock.
    EXPECT_FALSE(mine->Table()->IsCursorLocked(1));
    ExpectConsistent(*mine);

    // With the freshly read copy the same delete goes through.
    mine->DeleteRecord(still->data(), true);
    EXPECT_FALSE(Find(*mine, 1));
    EXPECT_EQ(mine->GetRecordCount(), 0);
    ExpectConsistent(*mine);
}

TEST_F(EditingTest, DeletedRecordsAreReusedOnlyWithAPrimaryIndex) {
    // Runs the same steps on a table with and one without a primary index; they differ only in
    // which record number the last insert gets.
    for (const bool primary : {true, false}) {
        const std::string name = primary ? "KEYED" : "PLAIN";
        tables_->Create(name, ItemsLayout(primary));
        auto cursor = Open(name);
        for (std::int32_t id = 1; id <= 3; ++id) {
            TBuffer record = Item(*cursor, id, "x", id, id);
            cursor->InsertRecord(record.data(), true);
        }
        TBuffer current(cursor->GetRecordSize());
        ASSERT_EQ(cursor->GetCurrentRecord(current.data(), false), 0);
        EXPECT_EQ(cursor->CurrentRecordNumber(), 3);
        cursor->DeleteRecord(current.data(), true);
        TBuffer record = Item(*cursor, 4, "y", 4, 4);
        cursor->InsertRecord(record.data(), true);
        // Record 3 was deleted just before. With a primary index the new row takes its place as
        // number 3; without one it is appended as number 4. Either way three rows remain.
        EXPECT_EQ(cursor->CurrentRecordNumber(), primary ? 3 : 4) << name;
        EXPECT_EQ(cursor->GetRecordCount(), 3);
        ExpectConsistent(*cursor);
    }
}

TEST_F(EditingTest, CopyCurrentRecordCopiesValuesAndBlobs) {
    tables_->Create("ITEMS", ItemsLayout());
    auto cursor = Open("ITEMS");
    TBuffer empty(cursor->GetRecordSize());
    // Before the cursor stands on a record the copy reports its error as a return value, not as an
    // exception.
    EXPECT_EQ(cursor->CopyCurrentRecord(empty.data()), errNoCurrentRecord);
    TBuffer record = Item(*cursor, 1, "source", 7, 1);
    PutBlob(*cursor, record, std::string(3000, 'q'));
    cursor->InsertRecord(record.data(), true);
    TBuffer copy(cursor->GetRecordSize());
    ASSERT_EQ(cursor->CopyCurrentRecord(copy.data()), 0);
    // The copy comes with its BLOB already open on the cursor, waiting to be posted by the insert
    // below.
    EXPECT_EQ(cursor->OpenBlobCount(), 1);
    // The id and the code are unique in this table, so the copy needs new values for both before
    // it can be inserted.
    SetInt(*cursor, copy, kId, 2);
    SetInt(*cursor, copy, kCode, 2);
    cursor->InsertRecord(copy.data(), true);
    EXPECT_EQ(cursor->OpenBlobCount(), 0);
    const std::optional<TBuffer> stored = Find(*cursor, 2);
    ASSERT_TRUE(stored);
    EXPECT_EQ(TextOf(*cursor, *stored, kName), "source");
    EXPECT_EQ(BlobOf(*cursor, *stored), std::string(3000, 'q'));
    // The source row must still have its own BLOB after the copy was posted.
    EXPECT_EQ(BlobOf(*cursor, *Find(*cursor, 1)), std::string(3000, 'q'));
    ExpectConsistent(*cursor);
}

// ---- locks -----------------------------------------------------------------------------------

TEST_F(EditingTest, RecordLocksExcludeOtherCursorsOfTheProcess) {
    tables_->Create("ITEMS", ItemsLayout());
    tables_->Add("ITEMS", {1, std::string("a"), 1, {}, 1});
    auto first = Open("ITEMS");
    auto second = Open("ITEMS");
    TBuffer record(first->GetRecordSize());
    ASSERT_EQ(first->Next(record.data()), 0);
    // Both cursors must stand on the same record for the lock of one to matter to the other.
    ASSERT_EQ(second->Next(record.data()), 0);
    first->LockRecord(0);
    EXPECT_TRUE(second->RecordIsLocked());
    EXPECT_EQ(CodeOf([&] { second->LockRecord(0); }), errRecordInUse);
    // Changing the record is refused as well as locking it, so a cursor need not ask for the lock
    // itself to respect it.
    EXPECT_EQ(CodeOf([&] { second->DeleteRecord(record.data(), false); }), errRecordInUse);
    first->UnlockRecord(0);
    EXPECT_FALSE(second->RecordIsLocked());
    ExpectConsistent(*first);
}

// A statement's read lock holds the readers that the write lock covers: changes made under it
// must neither wait on them nor drop the statement's lock.
TEST_F(EditingTest, ChangesInsideAStatementReadLock) {
    test::ShortStructuralLocks quick;
    tables_->Create("ITEMS", ItemsLayout());
    auto cursor = Open("ITEMS");
    EXPECT_FALSE(cursor->BeginRead());
    TBuffer record = Item(*cursor, 1, "a", 1, 1);
    EXPECT_EQ(CodeOf([&] { cursor->InsertRecord(record.data(), true); }), 0);
    // The buffer that was inserted is used again without reading the record back, first for the
    // update and then for the delete.
    SetInt(*cursor, record, kQty, 5);
    EXPECT_EQ(CodeOf([&] { cursor->ModifyRecord(record.data(), false, true); }), 0);
    EXPECT_EQ(CodeOf([&] { cursor->DeleteRecord(record.data(), true); }), 0);
    // Each of the three changes took and released its own locks in between; the one from BeginRead
    // must still be there.
    EXPECT_TRUE(cursor->Table()->ReadLockHeld());
    cursor->EndRead();
    // One EndRead is enough, so the changes have not added to the read lock either.
    EXPECT_FALSE(cursor->Table()->ReadLockHeld());
    ExpectConsistent(*cursor);
}

TEST_F(EditingTest, SemaphoresOutsideTheirRangeAnswerFalse) {
    tables_->Create("ITEMS", ItemsLayout());
    auto cursor = Open("ITEMS");
    // Valid numbers run from 1 to 1024. Those just outside are answered with false, not with an
    // exception.
    for (const std::int32_t n : {0, -1, 1025}) EXPECT_FALSE(cursor->LockSemaphore(n)) << n;
    EXPECT_FALSE(cursor->UnlockSemaphore(1025));
    EXPECT_TRUE(cursor->LockSemaphore(1));
    EXPECT_TRUE(cursor->UnlockSemaphore(1));
    // The upper end itself is still valid, as 1 is at the lower end.
    EXPECT_TRUE(cursor->LockSemaphore(1024));
    EXPECT_TRUE(cursor->UnlockSemaphore(1024));
}

TEST_F(EditingTest, TableLockIsSeenAndReleased) {
    tables_->Create("ITEMS", ItemsLayout());
    auto cursor = Open("ITEMS");
    // The false is no refusal: the next line finds the table locked.
    EXPECT_FALSE(cursor->LockTable());
    EXPECT_TRUE(cursor->TableIsLocked());
    cursor->UnlockTable();
    // Reading can begin again once the table lock is gone.
    EXPECT_FALSE(cursor->BeginRead());
    cursor->EndRead();
}

}  // namespace
}  // namespace koralind::engine::editing_testing
