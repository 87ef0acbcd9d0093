/*
 * Checks the texts sent to the online service byte for byte: Base64 values in lines, the deletion
 * message and the submission document. The first two tests need no database. The others fill the
 * item and list tables, open one query on each and hand both to SubmissionRecord, which writes the
 * current record with its list rows. A whole document is that text between SubmissionStart and
 * SubmissionEnd.
 */
#include "online/submission/submission_document.h"

#include <gtest/gtest.h>

#include "collection/install/database_access.h"
#include "online/submission/base64_lines.h"
#include "tests/online/support/collection_fixture.h"

namespace koralind::online {
namespace {

// Builds the long expected values; a count of zero gives an empty text.
std::string Repeated(std::string_view text, int times) {
    std::string repeated;
    for (int i = 0; i < times; ++i) repeated += text;
    return repeated;
}

TEST(Base64Lines, BreaksAfterEvery76CharactersAndNotAfterTheLast) {
    struct TCase {
        std::string bytes;
        std::string expected;
    };
    // Three bytes become four characters, so 57 bytes give 19 groups of "eHh4", which is 76
    // characters. The 58th byte begins a second line, and only then is a line end written.
    const std::vector<TCase> cases = {
        {"", ""},
        {"False", "RmFsc2U="},
        // 57 bytes fill exactly one line: no line end follows it.
        {std::string(57, 'x'), Repeated("eHh4", 19)},
        {std::string(58, 'x'), Repeated("eHh4", 19) + "\r\neA=="},
    };
    for (const TCase& c : cases) EXPECT_EQ(Base64Lines(c.bytes), c.expected) << c.bytes.size();
}

TEST(SubmissionDocument, DeletionMessageCountsItsLineEnd) {
    const std::string message = DeletionMessage("stamps", 2, {4, 9, 12});
    EXPECT_EQ(message, "<CDeleted TID=\"stamps\" CID=\"2\" DELRECS=\"4,9,12\"></CDeleted>\r\n");
    // The text has 59 characters, and the carriage return and line feed make 61.
    EXPECT_EQ(message.size(), 61u);
    // The template id stands in an attribute, so a quote in it must be escaped.
    EXPECT_EQ(DeletionMessage("a\"b", 2, {7}),
              "<CDeleted TID=\"a&quot;b\" CID=\"2\" DELRECS=\"7\"></CDeleted>\r\n");
}

using SubmissionRecordTest = testing::CollectionTest;

// One record with every kind of value, and list rows of its own, of another record and of
// another collection: only its own rows go, plain and escaped; Base64 values break at 76.
TEST_F(SubmissionRecordTest, WritesTheGoldenDocument) {
    // The title has 100 bytes, which is 136 Base64 characters, and so breaks into lines of 76 and
    // 60. The country needs UTF-8 and holds markup characters. The picture is given with its
    // length because its zero byte would otherwise end the text early.
    const std::int32_t itemId = AddRecord(
        {.Title = std::string("Penny Black plate 1a Penny Black plate 1a Penny Black plate 1a "
                              "Penny Black plate 1a Penny Black plat"),
         .Country = "Fürstentum & \"Liechtenstein\" <LI>",
         .Notes = "First day cover\r\nsigned",
         .Picture = std::string("\x89PNG\r\n\x1a\n\x00\xff", 10)});
    // The list rows and the queries below name the record by the literal id 1.
    ASSERT_EQ(itemId, 1);
    const std::int32_t otherItem = AddRecord({.Title = "Inverted Jenny"});
    // The column values hold each character that must be escaped in an attribute, and a line feed,
    // which goes out as it is.
    Exec(
        "insert into listdata (CID, FldName, ItemID, Column1, Column2, Column3) values "
        "(5, 'Stamps & Co', 1, 'a < b', 'say \"hi\"', 'x"
        "\n"
        "y')");
    Exec("insert into listdata (CID, FldName, ItemID, Column1) values (5, 'Other', " +
         std::to_string(otherItem) + ", 'not this record')");
    Exec(
        "insert into listdata (CID, FldName, ItemID, Column1) values (6, 'Other', 1, "
        "'not this collection')");

    // The fields are expected in the order of the table's columns, which this select keeps.
    auto item = collection::NewQuery(*database_, "select * from StampItems where itemid=1");
    item->Open();
    // Both conditions are needed: one keeps out the row of the other record, the other the row of
    // collection 6, which has the same item id.
    auto listRows =
        collection::NewQuery(*database_, "select * from listdata where cid=5and itemid=1");
    listRows->Open();
    const std::string document =
        SubmissionStart("stamps") + SubmissionRecord(*item, *listRows) + SubmissionEnd();

    // Item fields go in Base64 and list columns as escaped text. Values never set, such as
    // PARENTID and Column4, go as empty attributes, while the Boolean Used goes as False. The
    // column kvModifiedSincePublish, which AddRecord fills, is not sent.
    EXPECT_EQ(
        document,
        "<CSubmission TID=\"stamps\">\r\n"
        "<CRec itemid=\"1\" "
        "title=\"UGVubnkgQmxhY2sgcGxhdGUgMWEgUGVubnkgQmxhY2sgcGxhdGUgMWEgUGVubnkgQmxhY2sgcGxh\r\n"
        "dGUgMWEgUGVubnkgQmxhY2sgcGxhdGUgMWEgUGVubnkgQmxhY2sgcGxhdA==\">\r\n"
        "<CollectionData>\r\n"
        "<Field Name=\"ITEMID\" Value=\"MQ==\"/>\r\n"
        "<Field Name=\"PARENTID\" Value=\"\"/>\r\n"
        "<Field Name=\"CID\" Value=\"NQ==\"/>\r\n"
        "<Field Name=\"Temprecord\" Value=\"RmFsc2U=\"/>\r\n"
        "<Field Name=\"title\" "
        "Value=\"UGVubnkgQmxhY2sgcGxhdGUgMWEgUGVubnkgQmxhY2sgcGxhdGUgMWEgUGVubnkgQmxhY2sgcGxh\r\n"
        "dGUgMWEgUGVubnkgQmxhY2sgcGxhdGUgMWEgUGVubnkgQmxhY2sgcGxhdA==\"/>\r\n"
        "<Field Name=\"Country\" Value=\"RsO8cnN0ZW50dW0gJiAiTGllY2h0ZW5zdGVpbiIgPExJPg==\"/>\r\n"
        "<Field Name=\"Used\" Value=\"RmFsc2U=\"/>\r\n"
        "<Field Name=\"Notes\" Value=\"Rmlyc3QgZGF5IGNvdmVyDQpzaWduZWQ=\"/>\r\n"
        "<Field Name=\"Picture\" Value=\"iVBORw0KGgoA/w==\"/>\r\n"
        "</CollectionData>\r\n"
        "<Listdata>\r\n"
        "<Item CID=\"5\" FldName=\"Stamps &amp; Co\" ItemID=\"1\" Column1=\"a &lt; b\" "
        "Column2=\"say &quot;hi&quot;\" Column3=\"x\ny\" Column4=\"\" Column5=\"\" "
        "imageindex=\"\" temprecord=\"\"/>\r\n"
        "</Listdata>\r\n"
        "</CRec>\r\n"
        "</CSubmission>\r\n");
}

TEST_F(SubmissionRecordTest, BooleansGoAsTheirTextAndAnEmptyRecordHasEmptyLists) {
    AddRecord({.Title = "", .Used = true});
    auto item = collection::NewQuery(*database_, "select * from StampItems");
    item->Open();
    auto listRows =
        collection::NewQuery(*database_, "select * from listdata where cid=5and itemid=1");
    listRows->Open();
    const std::string record = SubmissionRecord(*item, *listRows);
    EXPECT_NE(record.find("<CRec itemid=\"1\" title=\"\">\r\n"), std::string::npos) << record;
    // The Base64 text of "True".
    EXPECT_NE(record.find("<Field Name=\"Used\" Value=\"VHJ1ZQ==\"/>\r\n"), std::string::npos);
    // Without list rows the element is still written, with nothing between its tags.
    EXPECT_NE(record.find("<Listdata>\r\n</Listdata>\r\n"), std::string::npos);
}

// The record's opening tag carries the title, so a table without that column must make the call
// throw instead of giving a document without it.
TEST_F(SubmissionRecordTest, AnItemTableWithoutTitleIsRefused) {
    Exec("CREATE TABLE NoTitle (ITEMID AUTOINC, CID INTEGER, Name CHARACTER(20))");
    Exec("insert into NoTitle (CID, Name) values (5, 'x')");
    auto item = collection::NewQuery(*database_, "select * from NoTitle");
    item->Open();
    auto listRows =
        collection::NewQuery(*database_, "select * from listdata where cid=5and itemid=1");
    listRows->Open();
    EXPECT_ANY_THROW(SubmissionRecord(*item, *listRows));
}

}  // namespace
}  // namespace koralind::online
