// Creating collections: the collection row, the item table made once and shared, the rows of the
// per-collection system tables, and templates that fail anywhere leaving every table as it was.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "collection/install/collection_error.h"
#include "collection/template/template_error.h"
#include "tests/collection/install/install_fixture.h"
#include "tests/collection/support/template_text.h"

namespace koralind::collection {
namespace {

using testing::Base64;
using ::testing::HasSubstr;

// A template with the header installation needs around body.
std::string Template(const std::string& uid, const std::string& body) {
    // The UID is the id under which Create later finds the template. uid and body go in as they
    // are, so body has to be well-formed XML and uid must not contain an apostrophe.
    return "<Vesk Name='Test' UID='" + uid + "' Icon=''>" + body + "</Vesk>";
}

// Title carries all the display attributes, while Cover and Notes leave them out to show the
// defaults. "Year" is named for grouping although the table has no such field; it is stored as
// written.
const std::string kBooks = R"(
    <Collection Name="Books" MainTable="Books" PreviewPictureField="Cover"
                PreviewCaptionField="Title" DefaultSortField="Title" DefaultGroupedFields="Year"/>
    <Table Name="Books">
      <Field Name="Title" Type="text" Length="50" ColumnCaption="Book title" ColumnWidth="120"
             GroupIndex="1" ColumnIndex="2"/>
      <Field Name="Cover" Type="picture" Length="0"/>
      <Field Name="Notes" Type="memo" Length="0"/>
    </Table>)";

// Each test stores a template, creates collections from it and reads the resulting tables back as
// text, one line per row with the values separated by bars. Install takes a template the regular
// way; StoreTemplateRow writes the row directly, so that a broken template reaches Create. Tests
// of failures compare DatabaseState from before and after the call, which covers tables the test
// does not name. The order matters there: the snapshot is taken once all setup is done, right
// before the creation that has to fail.
class CollectionCreationTest : public testing::InstallTest {
protected:
    // A template row as an older program or another tool may have stored it, unchecked.
    void StoreTemplateRow(const std::string& templateId, const std::string& xml) {
        auto insert = MakeQuery("INSERT INTO templates (tid, templatedata) VALUES (:tid, :data)");
        insert->ParamByName("tid").SetAsString(templateId);
        // The XML is stored as a blob parameter, so quotes and broken markup reach the table
        // unchanged.
        insert->ParamByName("data").SetAsBlob(xml);
        insert->ExecSQL();
    }
    std::string Columns(const std::string& tableName) {
        auto table = OpenTable(tableName);
        std::string names;
        // Lists the names in the table's own column order, so a test can also check where a column
        // stands.
        for (std::size_t i = 0; i < table->FieldCount(); ++i) {
            names += (i > 0 ? "," : "") + table->Fields()[i]->FieldName();
        }
        return names;
    }
};

TEST_F(CollectionCreationTest, MakesTheRowTheItemTableAndTheGridAndSearchRows) {
    Install(Template("books-1", kBooks));
    const std::int32_t cid = Create("books-1", "My books");
    EXPECT_EQ(cid, 1);
    // The icon name is made from the UID even though the template's Icon is empty.
    EXPECT_EQ(
        Select("SELECT CID, TID, FriendlyName, TableName, Icon, PreviewPictureField, "
               "PreviewCaptionField, GroupedFields, SortField, OnlineEnabled FROM Collections"),
        "1|books-1|My books|Books|books-1.ico|Cover|Title|Year|Title|False\n");
    // The collection keeps its own copy of the template text, equal to the stored template.
    EXPECT_EQ(Select("SELECT TemplateData FROM Collections"),
              Select("SELECT TemplateData FROM templates"));
    // The fixed columns come first, then the template's fields in the order they are written.
    EXPECT_EQ(Columns("Books"),
              "ITEMID,PARENTID,CID,kvFavorites,kvModifiedSincePublish,CachePreviewField,"
              "CachePreviewSize,CachedPreview,Temprecord,Title,Cover,Notes");
    // Missing attributes give the field's name as caption, -1 for both group and column index, and
    // 0 as width. A row for ItemId, which is no field of the template, is added last.
    EXPECT_EQ(Select("SELECT cid, fieldname, fieldcaption, groupindex, columnindex, columnwidth "
                     "FROM fields"),
              "1|Title|Book title|1|2|120\n1|Cover|Cover|-1|-1|0\n1|Notes|Notes|-1|-1|0\n"
              "1|ItemId|Item ID|-1|0|0\n");
    // The picture field gets no search definition: only the text and memo fields do, under their
    // captions.
    EXPECT_EQ(Select("SELECT CID, tablename, column, type, addlcriteria, searchname, ismaintable "
                     "FROM srchdefs"),
              "1|Books|Title|text|NULL|Book title|True\n1|Books|Notes|memo|NULL|Notes|True\n");
    auto books = OpenTable("Books");
    // The definitions are read from the table here, before Find can look one up; the name is found
    // without regard to case.
    books->IndexDefs().Update();
    const platform::db::TIndexDef& itemId = books->IndexDefs().Find("itemid");
    EXPECT_EQ(itemId.Fields(), "ITEMID");
    EXPECT_TRUE(itemId.Options().Contains(platform::db::ixUnique));
    // The collections sharing the table read their records through it.
    const platform::db::TIndexDef& cidIndex = books->IndexDefs().Find("cid");
    EXPECT_EQ(cidIndex.Fields(), "CID");
    // Many records share one CID, so this index must allow duplicates, unlike the one on ITEMID.
    EXPECT_FALSE(cidIndex.Options().Contains(platform::db::ixUnique));
}

TEST_F(CollectionCreationTest, ASearchDefinitionKeepsTheTypeAsTheTemplateWritesIt) {
    Install(Template("coins", R"(<Collection Name="Coins" MainTable="Coins"/>
        <Table Name="Coins"><Field Name="Year" Type="Integer" Length="0"/></Table>)"));
    Create("coins");
    EXPECT_EQ(Select("SELECT column, type FROM srchdefs"), "Year|Integer\n");
    Exec("INSERT INTO Coins (CID, Year) VALUES (1, 1999)");
    // The sum 1999 + 1 = 2000 shows that "Integer", in the template's own case, also made a
    // numeric column.
    EXPECT_EQ(Select("SELECT Year + 1 FROM Coins"), "2000\n");
}

TEST_F(CollectionCreationTest, ASecondCollectionSharesTheItemTable) {
    Install(Template("books-1", kBooks));
    Create("books-1", "Mine");
    // The record is added between the two creations, so its survival shows that the second one did
    // not make the table anew.
    Exec("INSERT INTO Books (CID, Title) VALUES (1, 'Dune')");
    EXPECT_EQ(Create("books-1", "Yours"), 2);
    EXPECT_EQ(Select("SELECT CID, Title FROM Books"), "1|Dune\n");
    EXPECT_EQ(Select("SELECT CID, FriendlyName, TableName FROM Collections"),
              "1|Mine|Books\n2|Yours|Books\n");
    // Three fields of the template plus the ItemId row make 4: the system rows are written per
    // collection even when the item table is shared.
    EXPECT_EQ(Select("SELECT count(*) FROM fields WHERE cid = 2"), "4\n");
}

TEST_F(CollectionCreationTest, AnExistingTableIsFoundWithoutRegardToCase) {
    // The name differs from the template's "Books" in case only, and the columns are fewer than
    // the template asks for. The creation still succeeds and uses the table as it is.
    Exec("CREATE TABLE books (ITEMID AUTOINC, CID INTEGER, Title CHARACTER(20))");
    Exec("INSERT INTO books (CID, Title) VALUES (9, 'Kept')");
    Install(Template("books-1", kBooks));
    Create("books-1");
    EXPECT_EQ(Select("SELECT Title FROM Books"), "Kept\n");
}

TEST_F(CollectionCreationTest, ListFieldsOfTheExactKindsGetSearchDefinitionsAndARow) {
    // Each Columnlist column with a caption gives one definition that keeps its own number, so
    // Issues yields Column1 and Column3 and skips the empty ones. A Checklist gives a single
    // definition on Column1. The kinds are compared exactly, so "columnlist" in lower case is
    // passed over.
    Install(Template("stamps", R"(<Collection Name="Stamps" MainTable="Stamps"/>
        <Table Name="Stamps"><Field Name="Title" Type="text" Length="20"/></Table>
        <Page Name="P"><Group Name="G">
          <Edit Type="Columnlist" Name="Issues" Column1="Country" Column2="" Column3="Year"
                Column4="" Column5=""/>
          <Edit Type="Checklist" Name="Colours" ListName="Colours"/>
          <Edit Type="columnlist" Name="Ignored" Column1="x"/>
        </Group></Page>)"));
    Create("stamps");
    EXPECT_EQ(Select("SELECT tablename, column, type, addlcriteria, searchname, ismaintable "
                     "FROM srchdefs WHERE tablename = 'listdata'"),
              "listdata|Column1|text|fldname=\"Issues\"|Issues (Country)|False\n"
              "listdata|Column3|text|fldname=\"Issues\"|Issues (Year)|False\n"
              "listdata|Column1|text|fldname=\"Colours\"|Colours|False\n");
    // Here there is one row per list field, not per column: Issues appears once despite its two
    // definitions.
    EXPECT_EQ(Select("SELECT CID, fldName FROM ldfields"), "1|Issues\n1|Colours\n");
}

TEST_F(CollectionCreationTest, PickListsGiveEachValueOncePerCollection) {
    // Red is repeated within Colours and appears again in Flags. Only the repeat within the same
    // list is dropped.
    Install(Template("stamps", R"(<Collection Name="Stamps" MainTable="Stamps"/>
        <List Name="Colours"><Item Value="Red"/><Item Value="Blue"/><Item Value="Red"/></List>
        <List Name="Flags"><Item Value="Red"/></List>)"));
    Create("stamps");
    Create("stamps");
    // Each collection gets its own three rows, and the sorting keeps the result independent of the
    // order in which they were inserted.
    EXPECT_EQ(Select("SELECT CID, LID, Item FROM picklistchoices ORDER BY CID, LID, Item"),
              "1|Colours|Blue\n1|Colours|Red\n1|Flags|Red\n"
              "2|Colours|Blue\n2|Colours|Red\n2|Flags|Red\n");
}

TEST_F(CollectionCreationTest, AReportNamedDefaultInAnyCaseIsTheDefaultPreview) {
    // The script travels in the attribute as Base64 and is stored decoded.
    Install(Template("stamps",
                     "<Collection Name='Stamps' MainTable='Stamps'/>"
                     "<Report Name='DEFAULT' isView='true' ScriptLanguage='VBScript' "
                     "ReportScript='" +
                         Base64("<html><%= 1 %></html>", true) +
                         "'/><Report Name='Default view' isView='false' "
                         "ReportScript=''/>"));
    Create("stamps");
    // Only a name that is "default" as a whole counts, so "Default view" is not the default
    // preview. An empty script is stored as NULL, and a missing ScriptLanguage becomes
    // DelphiScript.
    EXPECT_EQ(Select("SELECT CID, Name, Report, isView, ScriptLanguage, DefaultPreview "
                     "FROM reports"),
              "1|DEFAULT|<html><%= 1 %></html>|True|VBScript|True\n"
              "1|Default view|NULL|False|DelphiScript|False\n");
}

TEST_F(CollectionCreationTest, ABrokenTemplateFailsNamingItsFaultAndWritesNothing) {
    // The Table element is left open here, so each case that uses this prefix adds its fields and
    // then closes it.
    const std::string table = "<Collection Name='C' MainTable='T'/><Table Name='T'>";
    // Each error is a part of the expected message, long enough to name the element and attribute
    // at fault. Names are compared without regard to case: "cid" clashes with the fixed column
    // CID, and "a" with the field "A".
    const struct {
        std::string xml;
        const char* error;
    } cases[] = {
        {"<Vesk Name='x'", "The template cannot be read"},
        {"<Vesk Name='x'/>", "The template has no Collection element."},
        {Template("b", "<Collection Name='C'/>"),
         "The template's Collection element \"C\" has no MainTable attribute."},
        {Template("b", table + "<Field Name='Title' Type='text'/></Table>"),
         "The template's Field element \"Title\" has no Length attribute."},
        {Template("b", table + "<Field Name='Title' Type='text' Length='fifty'/></Table>"),
         "The Length attribute of the template's Field element \"Title\" is not a valid integer"},
        {Template("b", table + "<Field Name='Title' Type='text' Length='0'/></Table>"),
         "The Length attribute of the template's Field element \"Title\" of a text column"},
        {Template("b", "<Collection Name='C' MainTable='T'/><Table Name='T x'></Table>"),
         "The Name attribute of the template's Table element \"T x\" is not a table name"},
        {Template("b", "<Collection Name='C' MainTable='T);drop table fields;--'/>"),
         "The MainTable attribute of the template's Collection element \"C\" is not a table"},
        {Template("b", table + "<Field Name='A,B' Type='text' Length='5'/></Table>"),
         "The Name attribute of the template's Field element \"A,B\" is not a column name"},
        {Template("b", table + "<Field Name='cid' Type='integer' Length='0'/></Table>"),
         "The Name attribute of the template's Field element \"cid\" is the name of a fixed"},
        {Template("b", table + "<Field Name='A' Type='text' Length='5'/>"
                               "<Field Name='a' Type='memo' Length='0'/></Table>"),
         "The Name attribute of the template's Field element \"a\" is taken by another field"},
        {Template("b", table + "<Field Name='A' Type='integer, B BLOB(0,1)' Length='0'/></Table>"),
         "The Type attribute of the template's Field element \"A\" is no column type"},
        {Template("b", table + "<Field Name='A' Type='char' Length='5'/></Table>"),
         "The Type attribute of the template's Field element \"A\" is no column type"},
        {Template("b", "<Collection Name='C' MainTable='Collections'/>"),
         "The MainTable attribute of the template's Collection element \"C\" names a system"},
        {Template("b", "<Collection Name='C' MainTable='T'/><Table Name='Reports'/>"),
         "The Name attribute of the template's Table element \"Reports\" names a system table."},
        {Template("b", table + "</Table><Edit Name='e'/>"),
         "The template's Edit element \"e\" has no Type attribute."},
        {Template("b", table + "</Table><List Name='L'><Item/></List>"),
         "The template's Item element has no Value attribute."},
        {Template("b", table + "</Table><Report Name='First' isView='true' ReportScript=''/>"
                               "<Report Name='Last' ReportScript=''/>"),
         "The template's Report element \"Last\" has no isView attribute."},
        {"<Vesk Name='x' UID='../elsewhere'><Collection Name='C' MainTable='T'/></Vesk>",
         "The UID attribute of the template's Vesk element names files"},
    };
    // A working collection is made first, so that the snapshots hold rows and an item table that a
    // failed creation could damage.
    Install(Template("books-1", kBooks));
    Create("books-1");
    int id = 0;
    for (const auto& c : cases) {
        // Every case gets an id of its own, broken1, broken2 and so on, because the rows of
        // earlier cases stay in the table.
        const std::string templateId = "broken" + std::to_string(++id);
        StoreTemplateRow(templateId, c.xml);
        // Taken after the template row is stored, so that this row is not mistaken for something
        // the creation wrote.
        const std::string before = DatabaseState();
        try {
            Create(templateId);
            // Records the failure without leaving the test, so the remaining cases still run.
            ADD_FAILURE() << c.xml << " made a collection";
        } catch (const ETemplateError& error) {
            EXPECT_THAT(error.what(), HasSubstr(c.error)) << c.xml;
        }
        EXPECT_EQ(DatabaseState(), before) << c.xml;
    }
    const std::string before = DatabaseState();
    try {
        // An id without a template row gives the same message as XML that cannot be parsed.
        Create("no such template");
        ADD_FAILURE() << "a collection of no template";
    } catch (const ETemplateError& error) {
        EXPECT_THAT(error.what(), HasSubstr("The template cannot be read"));
    }
    EXPECT_EQ(DatabaseState(), before);
}

TEST_F(CollectionCreationTest, AFailureWhileWritingRowsUndoesTheRowsAndTheNewItemTable) {
    Install(Template("books-1", kBooks + "<Report Name='Default' isView='true' ReportScript=''/>"));
    // A reports table of another layout: the last insert of the creation fails.
    Exec("DROP TABLE reports");
    // The new table lacks the columns for the script and its settings. The report row is written
    // last, so the collection row, the item table and the other rows already exist when it fails.
    Exec("CREATE TABLE reports (ReportID AUTOINC, CID INTEGER, Name CHARACTER(100))");
    const std::string before = DatabaseState();
    // The error comes out of a failing insert, not out of a template check, so its type is left
    // open.
    EXPECT_ANY_THROW(Create("books-1"));
    // The comparison also covers the Books table, which was made during the failed creation and
    // has to be gone again.
    EXPECT_EQ(DatabaseState(), before);
    EXPECT_EQ(Select("SELECT count(*) FROM Collections"), "0\n");
}

TEST_F(CollectionCreationTest, DroppingAnExistingTableIsRefusedWhileItHoldsRecords) {
    Install(Template("books-1", kBooks));
    Create("books-1");
    Exec("INSERT INTO Books (CID, Title) VALUES (1, 'Dune')");
    const std::string before = DatabaseState();
    // One record is enough to refuse the drop, and the refusal has to come before anything is
    // written.
    EXPECT_THROW(Create("books-1", "Again", {.DropExistingTables = true}), ECollectionError);
    EXPECT_EQ(DatabaseState(), before);

    Exec("DELETE FROM Books");
    Exec("DROP TABLE Books");
    // An empty table of another layout: if it were reused, its only column would be Old.
    Exec("CREATE TABLE Books (Old INTEGER)");
    Create("books-1", "Again", {.DropExistingTables = true});
    // The first six characters are the name of the first fixed column, so the old table was
    // replaced by one made from the template.
    EXPECT_EQ(Columns("Books").substr(0, 6), "ITEMID");
}

}  // namespace
}  // namespace koralind::collection
