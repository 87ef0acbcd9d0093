// Sample data files: the export from the current record on, the import into the open collection
// (its id, new item ids, list rows following them), the stop at an empty "itemid", and what a
// reader never takes from a document: ITEMID, CID and Temprecord.

#include "online/sample/sample_data.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <optional>
#include <string>

#include "collection/common/prompts.h"
#include "online/submission/base64_lines.h"
#include "online/submission/submission_reader.h"
#include "tests/online/support/collection_fixture.h"

namespace koralind::online {
namespace {

// Tests export and import through real files in the fixture's folder. Field, Rec and Document
// build a submission from the inside out, so a test can write documents that the export itself
// would not produce, such as one with an empty item id.
class SampleDataTest : public testing::CollectionTest {
protected:
    std::string FilePath(const std::string& name) const { return folder_.Path() + "/" + name; }

    void WriteFile(const std::string& path, const std::string& text) {
        QFile file(QString::fromStdString(path));
        // Opened without the Text flag, so no line ending is translated and the CR LF pairs reach
        // the file as given.
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(text.data(), static_cast<qint64>(text.size()));
    }
    std::string ReadFile(const std::string& path) {
        QFile file(QString::fromStdString(path));
        // EXPECT is used because ASSERT returns without a value and so cannot stand in a function
        // that returns one.
        EXPECT_TRUE(file.open(QIODevice::ReadOnly));
        return file.readAll().toStdString();
    }
    // Five records "one" to "five"; the third carries two list rows.
    void AddFiveRecords() {
        // In an empty database the records get ids 1 to 5 in this order, which the round trip
        // below counts on.
        for (const char* title : {"one", "two", "three", "four", "five"}) {
            const std::int32_t id = AddRecord({.Title = title, .Country = "Peru", .Notes = "n"});
            if (std::string(title) == "three") {
                for (const char* text : {"first", "second"}) {
                    Exec(
                        "insert into listdata (CID, FldName, ItemID, Column1) values (5, "
                        "'Plates', " +
                        std::to_string(id) + ", '" + text + "')");
                }
            }
        }
    }
    // Exports from the record at position (from 0) of StampItems into path.
    void ExportFrom(int position, const std::string& path) {
        // Position 2 means two steps from the first record, so the export starts at "three". The
        // export moves the table's own cursor and leaves it at the end, which the last line
        // checks.
        auto table = OpenTable("StampItems");
        table->First();
        for (int i = 0; i < position; ++i) table->Next();
        ExportSampleData(Target(), *table, path);
        EXPECT_TRUE(table->Eof());
    }
    // Field values travel as Base64, so text with quotes or line breaks needs no escaping in the
    // attribute.
    static std::string Field(const std::string& name, const std::string& value) {
        return "<Field Name=\"" + name + "\" Value=\"" + Base64Lines(value) + "\"/>\r\n";
    }
    // The title attribute is left empty on purpose: a title found in the table after an import can
    // only have come from a Field.
    static std::string Rec(const std::string& itemId, const std::string& fields,
                           const std::string& items = "") {
        return "<CRec itemid=\"" + itemId + "\" title=\"\">\r\n<CollectionData>\r\n" + fields +
               "</CollectionData>\r\n<Listdata>\r\n" + items + "</Listdata>\r\n</CRec>\r\n";
    }
    static std::string Document(const std::string& records) {
        return "<CSubmission TID=\"stamps\">\r\n" + records + "</CSubmission>\r\n";
    }
};

TEST_F(SampleDataTest, ExportFromTheThirdOfFiveWritesTheLastThree) {
    AddFiveRecords();
    const std::string path = FilePath("stamps.sam");
    ExportFrom(2, path);
    const std::string text = ReadFile(path);
    // Reading the file back with the submission reader checks its structure without fixing every
    // byte of it.
    const auto records = ReadSubmission(text, "FldName");
    ASSERT_EQ(records.size(), 3u);
    // The file ends with a CR LF: the last pair starts two characters before the end.
    EXPECT_EQ(text.rfind("\r\n"), text.size() - 2);
    // The first LF directly follows the first CR, so the first line does not end in a bare LF.
    EXPECT_EQ(text.find('\n'), text.find("\r\n") + 1);
    // Two list rows identify the first exported record as "three", as the other four have none.
    ASSERT_EQ(records[0].ListRows.size(), 2u);
    EXPECT_EQ(records[0].ListRows[0].FieldName, "Plates");
    EXPECT_EQ(records[0].ListRows[1].Columns[0], "second");
}

TEST_F(SampleDataTest, ImportIntoAnotherCollectionTakesItsIdAndNewItemIds) {
    AddFiveRecords();
    const std::string path = FilePath("stamps.sam");
    ExportFrom(0, path);
    // Same database and table, but collection 9, so old and new rows stand side by side and can be
    // told apart only by cid.
    const TPublishTarget other{database_, "StampItems", 9, "stamps"};
    EXPECT_EQ(ImportSampleData(other, path), 5u);

    // Round trip: the same values under collection 9, with ids after the five of collection 5.
    EXPECT_EQ(
        Select("select ITEMID, title, Country, Notes, Temprecord from StampItems where cid=9"),
        "6|one|Peru|n|False\n7|two|Peru|n|False\n8|three|Peru|n|False\n"
        "9|four|Peru|n|False\n10|five|Peru|n|False\n");
    // The list rows follow their record to its new id: "three" was 3 and is now 8, after the five
    // existing ids.
    EXPECT_EQ(Select("select CID, FldName, ItemID, Column1, temprecord from listdata where cid=9"),
              "9|Plates|8|first|False\n9|Plates|8|second|False\n");
    // The import only adds rows; the source collection keeps its five records.
    EXPECT_EQ(Select("select count(*) from StampItems where cid=5"), "5\n");
}

TEST_F(SampleDataTest, AnEmptyItemIdEndsTheImport) {
    const std::string path = FilePath("stamps.sam");
    // The third record has a valid id but comes after the empty one. That it is missing below
    // shows that the import stops there and does not just skip one record.
    WriteFile(path, Document(Rec("1", Field("title", "kept")) + Rec("", Field("title", "dropped")) +
                             Rec("3", Field("title", "after"))));
    EXPECT_EQ(ImportSampleData(Target(), path), 1u);
    EXPECT_EQ(Select("select title from StampItems"), "kept\n");
}

TEST_F(SampleDataTest, BookkeepingFieldsOfADocumentAreNeverTaken) {
    // Each document is imported into an empty table; the row must carry the open collection and
    // an id of the database's, and stay permanent.
    struct {
        // Each case puts a field, or none, into a record that also carries the foreign id 500 and
        // a list row of its own. A cid that is no number and a name that is no column must not
        // make the import fail either.
        const char* Name;
        std::string Fields;
    } const cases[] = {
        {"no field at all", ""},
        {"no cid field", Field("title", "t")},
        {"a foreign cid", Field("cid", "77") + Field("title", "t")},
        {"a cid that is no number", Field("CID", "x")},
        {"an ITEMID in any case", Field("itemid", "500") + Field("ItemID", "501")},
        {"a temporary mark", Field("Temprecord", "True")},
        {"a name that is no column", Field("Nonesuch", "1") + Field("title", "t")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        // Leaves only the row of the current case, so the selects below return a single line.
        Exec("delete from StampItems");
        const std::string path = FilePath("case.sam");
        // The list row names collection 77 and item 500; both must be replaced by the open
        // collection and the record's new id.
        WriteFile(path, Document(Rec(
                            "500", c.Fields,
                            "<Item FldName=\"L\" CID=\"77\" ItemID=\"500\" Column1=\"a\"/>\r\n")));
        ASSERT_EQ(ImportSampleData(Target(), path), 1u);
        const std::string itemId = Select("select ITEMID from StampItems");
        // 500 stands in the record's attribute and in one ITEMID field, 501 in the other, so
        // neither way of giving an id may win.
        EXPECT_NE(itemId, "500\n");
        EXPECT_NE(itemId, "501\n");
        EXPECT_EQ(Select("select CID, Temprecord from StampItems"), "5|False\n");
        // itemId still has the line feed of the select it came from, so none is added here.
        EXPECT_EQ(Select("select CID, ItemID from listdata where FldName='L'"), "5|" + itemId);
        // Without this the select on listdata in the next case would also return this row.
        Exec("delete from listdata");
    }
}

TEST_F(SampleDataTest, ADocumentThatIsNoSubmissionImportsNothing) {
    const std::string path = FilePath("bad.sam");
    // The first text cannot be parsed at all; the second is well-formed XML with the wrong root
    // element. Both must give the same exception and leave the table empty.
    for (const char* text : {"not xml <", "<Other/>"}) {
        WriteFile(path, text);
        EXPECT_THROW(ImportSampleData(Target(), path), ESubmissionDocument) << text;
    }
    EXPECT_EQ(Select("select count(*) from StampItems"), "0\n");
}

// Records the order of the calls made on it. SetLoading adds "+" or "-" to a log, and
// RefreshRecords copies the log as it stands at that moment, so the copy shows whether loading was
// on during the refresh. The table is held by reference and must outlive the host.
class FakeHost : public ISampleDataHost {
public:
    FakeHost(TPublishTarget target, std::string programFolder, platform::db::TDataSet& table)
        : target_(std::move(target)), programFolder_(std::move(programFolder)), table_(table) {}
    std::optional<TPublishTarget> RequireOpenCollection() override { return target_; }
    platform::db::TDataSet& RecordTable() override { return table_; }
    std::string ProgramFolder() const override { return programFolder_; }
    void SetLoading(bool loading) override { loadingChanges += loading ? "+" : "-"; }
    void RefreshRecords() override { refreshes += loadingChanges; }

    std::string loadingChanges;
    std::string refreshes;

private:
    TPublishTarget target_;
    std::string programFolder_;
    platform::db::TDataSet& table_;
};

TEST_F(SampleDataTest, LoadSampleDataReadsTheTemplatesFileOrSaysThereIsNone) {
    auto table = OpenTable("StampItems");
    FakeHost host(Target(), folder_.Path(), *table);
    TSampleDataCommands commands(host);
    std::string shown;
    // The new handler writes to a local of this test, so the previous one is kept and put back at
    // the end.
    const auto previous =
        collection::SetMessageHandler([&](const std::string& text) { shown = text; });
    // No sam folder exists yet, so this call must give the message and leave the records without a
    // refresh.
    commands.LoadSampleData();
    EXPECT_EQ(shown, "No sample data found for this collection template");
    EXPECT_EQ(host.refreshes, "");

    // The file is looked up in the sam folder under the program folder, by the name of the
    // template: "stamps" gives sam/stamps.sam.
    ASSERT_TRUE(QDir().mkpath(QString::fromStdString(folder_.Path() + "/sam")));
    WriteFile(folder_.Path() + "/sam/stamps.sam", Document(Rec("1", Field("title", "sample"))));
    commands.LoadSampleData();
    EXPECT_EQ(Select("select title, cid from StampItems"), "sample|5\n");
    EXPECT_EQ(host.refreshes, "+");  // refreshed under the Loading guard
    // Loading was switched on once and off again. With "+" alone at the refresh, this puts the
    // refresh between the two.
    EXPECT_EQ(host.loadingChanges, "+-");
    collection::SetMessageHandler(previous);
}

}  // namespace
}  // namespace koralind::online
