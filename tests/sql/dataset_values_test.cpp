// Field values through the dataset: the engine's stored forms of every type, read from records
// written below the cursor and written back through edits and posts.

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <string>
#include <vector>

#include "dataset_fixture.h"
#include "engine/base/bcd.h"
#include "engine/format/field_types.h"
#include "platform/date_time.h"
#include "platform/db/binary_fields.h"
#include "platform/db/float_fields.h"
#include "platform/variant.h"
#include "platform/variant_array.h"

namespace koralind::sql::dataset_test {
namespace {

using namespace platform::db;
using namespace engine;
using platform::EncodeDate;
using platform::EncodeTime;

class DataSetValuesTest : public DataSetTest {
protected:
    // The order of the fields matters twice: AddRecord fills them by position, and Stored takes
    // their numbers counted from 1, such as 2 for Name, 9 for Amount and 12 for Stamp. A field
    // added in the middle shifts both.
    void CreateTypes() {
        CreateTable(
            "Types",
            {{Field("ID", fldInteger), Field("Name", fldString, 5), Field("Day", fldDate),
              Field("Flag", fldBoolean), Field("Small", fldSmallInt),
              Field("Serial", fldInteger, 0, fldstAutoInc), Field("Ratio", fldFloat),
              Field("Price", fldFloat, 0, fldstMoney), Field("Amount", fldBCD, 2),
              Field("Code", fldBytes, 4), Field("At", fldTime), Field("Stamp", fldTimestamp),
              Field("Unsigned", fldWord), Field("Tail", fldRawDeclared, 6)},
             IndexLayout{"", {1}},
             {}});
    }

    // The stored bytes of field n of the table's first record, as the engine reads them.
    std::vector<std::uint8_t> Stored(TestTable& table, std::uint16_t field) {
        // This is the cursor the dataset itself reads through, so the call moves it. The tests
        // that use Stored keep a single record in the table, which leaves no other record to land
        // on.
        TDataCursor& cursor = *table.Handle();
        std::vector<std::uint8_t> record(cursor.GetRecordSize());
        // First only places the cursor ahead of the records; the Next that follows reads the first
        // one.
        cursor.First();
        EXPECT_EQ(cursor.Next(record.data()), 0);
        // The buffer has four bytes to spare behind the value, and the resize below cuts them off
        // again.
        std::vector<std::uint8_t> value(cursor.GetFieldDesc(field).StoredSize + 4u);
        bool isNull = true;
        cursor.GetField(field, record.data(), isNull, value.data());
        // An empty vector stands for null, so a test can tell it from a value made of zero bytes.
        if (isNull) return {};
        value.resize(cursor.GetFieldDesc(field).StoredSize);
        return value;
    }
};

// Reads the stored bytes as a T in the host's byte order. A size mismatch is only recorded as a
// failure, because the fatal ASSERT macros cannot be used in a function that returns a value. The
// copy is therefore capped at the shorter length, and a null field yields a zero T.
template <typename T>
T As(const std::vector<std::uint8_t>& bytes) {
    T value{};
    EXPECT_EQ(bytes.size(), sizeof value);
    std::memcpy(&value, bytes.data(), std::min(bytes.size(), sizeof value));
    return value;
}

TEST_F(DataSetValuesTest, StoredFormsReadAsTheirPlatformValues) {
    CreateTypes();
    const platform::TDateTime day = EncodeDate(2024, 2, 29);
    // One value per field in the order of CreateTypes. Days are counted from kDateDelta, and the
    // time is in milliseconds: 13:45:30.250 is 49530250. The timestamp is the day times 86400000
    // plus one hour. The BCD form keeps the scale in its last digit, so 12342 is 1234 with two
    // decimals.
    AddRecord("Types", {std::int64_t{1},
                        std::string("abc"),
                        std::int64_t{kDateDelta + static_cast<std::int64_t>(day)},
                        std::int64_t{1},
                        std::int64_t{-123},
                        {},
                        2.5,
                        19.99,
                        std::int64_t{12342},
                        std::string("\x01\x02\x03\x04", 4),
                        std::int64_t{(13 * 3600 + 45 * 60 + 30) * 1000 + 250},
                        (kDateDelta + day) * 86'400'000.0 + 3'600'000.0,
                        std::int64_t{65535},
                        std::string("xyz\0\0\0", 6)});
    auto table = MakeTable("Types");
    table->Open();
    EXPECT_EQ(table->FieldByName("Name").AsString(), "abc");
    EXPECT_EQ(table->FieldByName("Day").AsDateTime(), day);
    EXPECT_TRUE(table->FieldByName("Flag").AsBoolean());
    EXPECT_EQ(table->FieldByName("Small").AsInteger(), -123);
    // The record was added with no value for Serial, yet it reads as 1 and is not null.
    EXPECT_EQ(table->FieldByName("Serial").AsInteger(), 1);
    EXPECT_FALSE(table->FieldByName("Serial").IsNull());
    EXPECT_DOUBLE_EQ(table->FieldByName("Ratio").AsFloat(), 2.5);
    EXPECT_DOUBLE_EQ(table->FieldByName("Price").AsFloat(), 19.99);
    // Currency counts ten-thousandths, so 12.34 becomes 123400.
    EXPECT_EQ(table->FieldByName("Amount").AsCurrency(), 123400);
    EXPECT_EQ(table->FieldByName("Amount").AsString(), "12.34");
    EXPECT_EQ(table->FieldByName("Code").AsString(), std::string("\x01\x02\x03\x04", 4));
    EXPECT_EQ(table->FieldByName("At").AsDateTime(), EncodeTime(13, 45, 30, 250));
    EXPECT_EQ(table->FieldByName("Stamp").AsDateTime(), day + EncodeTime(1, 0, 0, 0));
    EXPECT_EQ(table->FieldByName("Unsigned").AsInteger(), 65535);
    // A type-15 value has no length of its own: all its bytes are the value.
    EXPECT_EQ(table->FieldByName("Tail").AsString(), std::string("xyz\0\0\0", 6));
}

TEST_F(DataSetValuesTest, PostedValuesTakeTheEngineForms) {
    CreateTypes();
    // Only the ID is given, so the other fields checked before the edit start out null.
    AddRecord("Types", {std::int64_t{1}});
    auto table = MakeTable("Types");
    table->Open();
    EXPECT_TRUE(table->FieldByName("Name").IsNull());
    EXPECT_TRUE(table->FieldByName("Amount").IsNull());
    table->Edit();
    // Five bytes of room: the cut never splits the two-byte "Ä".
    table->FieldByName("Name").SetAsString("abcd\xC3\x84");
    table->FieldByName("Day").SetAsDateTime(EncodeDate(1999, 12, 31));
    table->FieldByName("Flag").SetAsBoolean(true);
    table->FieldByName("Small").SetAsInteger(-7);
    table->FieldByName("Ratio").SetAsFloat(0.125);
    table->FieldByName("Amount").SetAsString("-1.5");
    table->FieldByName("Code").SetAsString("wxyz");
    table->FieldByName("At").SetAsDateTime(EncodeTime(0, 0, 1, 500));
    table->FieldByName("Stamp").SetAsDateTime(EncodeDate(2000, 1, 1) + EncodeTime(12, 0, 0, 0));
    table->FieldByName("Unsigned").SetAsInteger(40000);
    table->FieldByName("Tail").SetAsString("ab");
    table->Post();
    table->Close();

    // A second dataset opened after the first is closed has to take its values from the table, not
    // from the edit buffer that was posted.
    auto reread = MakeTable("Types");
    reread->Open();
    EXPECT_EQ(reread->FieldByName("Name").AsString(), "abcd");
    EXPECT_EQ(reread->FieldByName("Day").AsDateTime(), EncodeDate(1999, 12, 31));
    EXPECT_TRUE(reread->FieldByName("Flag").AsBoolean());
    EXPECT_EQ(reread->FieldByName("Small").AsInteger(), -7);
    EXPECT_DOUBLE_EQ(reread->FieldByName("Ratio").AsFloat(), 0.125);
    EXPECT_EQ(reread->FieldByName("Amount").AsString(), "-1.5");
    EXPECT_EQ(reread->FieldByName("Code").AsString(), "wxyz");
    EXPECT_EQ(reread->FieldByName("At").AsDateTime(), EncodeTime(0, 0, 1, 500));
    EXPECT_EQ(reread->FieldByName("Stamp").AsDateTime(),
              EncodeDate(2000, 1, 1) + EncodeTime(12, 0, 0, 0));
    EXPECT_EQ(reread->FieldByName("Unsigned").AsInteger(), 40000);
    // The two characters come back with four zero bytes behind them, because this type returns its
    // full six bytes.
    EXPECT_EQ(reread->FieldByName("Tail").AsString(), std::string("ab\0\0\0\0", 6));

    // Name has room for five bytes and is stored in six. The two-byte letter would have needed
    // bytes five and six, so it is dropped whole and zeros follow "abcd".
    EXPECT_EQ(Stored(*reread, 2), (std::vector<std::uint8_t>{'a', 'b', 'c', 'd', 0, 0}));
    EXPECT_EQ(As<std::int32_t>(Stored(*reread, 3)),
              kDateDelta + static_cast<std::int32_t>(EncodeDate(1999, 12, 31)));
    // A boolean is stored as a 16-bit integer, with 1 for true.
    EXPECT_EQ(As<std::int16_t>(Stored(*reread, 4)), 1);
    // The field's scale: -1.50, digits 150, scale 2.
    EXPECT_EQ(As<std::int64_t>(Stored(*reread, 9)), -(150 * 10 + 2));
    // One and a half seconds after midnight, in milliseconds.
    EXPECT_EQ(As<std::int32_t>(Stored(*reread, 11)), 1500);
    // Noon adds 43200000 milliseconds to the start of the day.
    EXPECT_DOUBLE_EQ(As<double>(Stored(*reread, 12)),
                     (kDateDelta + EncodeDate(2000, 1, 1)) * 86'400'000.0 + 43'200'000.0);
}

TEST_F(DataSetValuesTest, ClearingAFieldStoresNull) {
    CreateTypes();
    // Name and Flag start with values so that clearing them changes something, while Code is null
    // already and must stay so.
    AddRecord("Types", {std::int64_t{1}, std::string("abc"), {}, std::int64_t{1}});
    auto table = MakeTable("Types");
    table->Open();
    table->Edit();
    table->FieldByName("Name").Clear();
    // Assigning a null variant has the same effect as Clear.
    table->FieldByName("Flag").SetValue(platform::Variant::Null());
    table->FieldByName("Code").Clear();
    table->Post();
    EXPECT_TRUE(table->FieldByName("Name").IsNull());
    EXPECT_TRUE(table->FieldByName("Flag").IsNull());
    // The engine itself reports null here, not a text of length zero.
    EXPECT_TRUE(Stored(*table, 2).empty());
    // Blanks alone are no value.
    table->Edit();
    table->FieldByName("Name").SetAsString("   ");
    table->Post();
    EXPECT_TRUE(table->FieldByName("Name").IsNull());
}

// Bytes that are no UTF-8 text reach the engine as they are, whichever way the value comes,
// and are refused there; the record keeps its value.
TEST_F(DataSetValuesTest, TextThatIsNotUtf8IsRefused) {
    CreateTypes();
    AddRecord("Types", {std::int64_t{1}, std::string("abc")});
    auto table = MakeTable("Types");
    table->Open();
    table->Edit();
    // Twelve continuation bytes with no lead byte are more than the field's five bytes of room, so
    // cutting to fit finds no character boundary to stop at.
    const std::string run(12, '\x80');
    // The three cases are an overlong text, a text that fits but ends in a lead byte without its
    // second byte, and the overlong text again through a variant.
    const std::vector<std::function<void()>> ways = {
        [&] { table->FieldByName("Name").SetAsString(run); },
        [&] { table->FieldByName("Name").SetAsString("ab\xC3"); },
        [&] { table->FieldByName("Name").SetValue(platform::Variant(run)); },
    };
    for (const auto& way : ways) {
        try {
            way();
            // Reached only when the assignment did not throw; it shows what the field took
            // instead.
            ADD_FAILURE() << "taken as " << table->FieldByName("Name").AsString();
        } catch (const EOSTRELEngineError& error) {
            EXPECT_EQ(error.ErrorCode(), errTextNotUtf8);
        }
        // The refusal comes at the assignment, not at Post, and the dataset stays in its edit, so
        // the next case can run at once.
        EXPECT_EQ(table->FieldByName("Name").AsString(), "abc");
    }
    // Post still works after the refusals and writes the old text.
    table->Post();
    EXPECT_EQ(Stored(*table, 2), (std::vector<std::uint8_t>{'a', 'b', 'c', 0, 0, 0}));
}

// No index serves these searches: the filter the cursor gets compares stored forms.
TEST_F(DataSetValuesTest, LocateComparesEveryTypeInItsStoredForm) {
    CreateTypes();
    // Each row's values follow from i, so a hit can be traced to its ID. Row 2 has the name "c",
    // flag 0, small -2, ratio 0.5 and amount (200 + 25) * 10 + 2 = 2252, which is 2.25. Serial
    // gets no value here but is searched below as 2 for row 2.
    for (int i = 1; i <= 3; ++i) {
        AddRecord("Types",
                  {std::int64_t{i},
                   std::string(1, static_cast<char>('a' + i)),
                   std::int64_t{kDateDelta + static_cast<std::int64_t>(EncodeDate(2020, 1, i))},
                   std::int64_t{i % 2},
                   std::int64_t{-i},
                   {},
                   i / 4.0,
                   i * 1.5,
                   std::int64_t{(i * 100 + 25) * 10 + 2},
                   {},
                   std::int64_t{i * 1000},
                   (kDateDelta + EncodeDate(2020, 1, i)) * 86'400'000.0,
                   std::int64_t{i}});
    }
    auto table = MakeTable("Types");
    table->Open();
    // Each value matches exactly one row: false fits only row 2, since i % 2 is 1 for rows 1 and
    // 3.
    const struct {
        const char* field;
        platform::Variant value;
        int id;
    } cases[] = {
        {"Day", platform::Variant::FromDate(EncodeDate(2020, 1, 2)), 2},
        {"Flag", false, 2},
        {"Small", -3, 3},
        {"Serial", 2, 2},
        {"Ratio", 0.75, 3},
        {"Amount", "2.25", 2},
        {"At", platform::Variant::FromDate(EncodeTime(0, 0, 3, 0)), 3},
        {"Stamp", platform::Variant::FromDate(EncodeDate(2020, 1, 1)), 1},
        {"Unsigned", 3, 3},
        {"Name", "c", 2},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.field);
        // Every search begins from the first record, so a hit on ID 2 or 3 cannot be left over
        // from the case before.
        table->First();
        EXPECT_TRUE(table->Locate(c.field, c.value, {}));
        EXPECT_EQ(table->FieldByName("ID").AsInteger(), c.id);
    }
    // The amounts are 1.25, 2.25 and 3.25, so nothing equals 2.5.
    EXPECT_FALSE(table->Locate("Amount", "2.5", {}));
    // Both conditions have to hold: true alone would fit rows 1 and 3, and -1 leaves only row 1.
    EXPECT_EQ(table->Lookup("Small;Flag", platform::VarArrayOf({-1, true}), "ID"),
              platform::Variant(1));
}

}  // namespace
}  // namespace koralind::sql::dataset_test
