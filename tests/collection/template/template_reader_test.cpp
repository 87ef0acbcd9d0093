// Reading templates: where elements are found, how attribute texts convert, which attributes each
// of the three readers insists on, and errors that name what is missing.

#include "collection/template/template_reader.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "collection/template/base64_text.h"
#include "collection/template/template_error.h"
#include "tests/collection/support/template_text.h"

namespace koralind::collection {
namespace {

using testing::Base64;
using ::testing::HasSubstr;

// The error text of what fails, or "" when nothing does.
template <typename F>
std::string ErrorOf(F&& read) {
    // Catches ETemplateError alone. An exception of another type passes through and fails the
    // test, so it cannot be mistaken for a template error.
    try {
        read();
    } catch (const ETemplateError& error) {
        return error.what();
    }
    return {};
}

// The bounds-checked at makes a template without such an element fail with an exception instead of
// reading past the end.
TTemplateElement First(const TTemplateDocument& document, const char* name) {
    return document.Elements(name).at(0);
}

TEST(Base64TextTest, LineBreaksBlanksAndMissingPaddingDecodeToTheSameBytes) {
    const std::string text(200, 'x');
    // These are 203 bytes, two more than a multiple of three, so the Base64 text is 272 characters
    // long and ends in one '='. That gives the unpadded variant something to lose, and the broken
    // variant four lines. The added bytes are a two-byte UTF-8 character and a control character,
    // which must survive unchanged.
    const std::string bytes = text + "\xC3\xA9\x01";
    const std::string oneLine = Base64(bytes);
    std::string unpadded = oneLine;
    while (unpadded.back() == '=') unpadded.pop_back();
    for (const std::string& encoded : {oneLine, Base64(bytes, true), unpadded, " " + oneLine + "\n",
                                       "\t" + Base64(bytes, true)}) {
        EXPECT_EQ(DecodeBase64Text(encoded), bytes) << encoded;
    }
    EXPECT_EQ(DecodeBase64Text(""), "");
    EXPECT_EQ(DecodeBase64Text("TWFu"), "Man");
    EXPECT_EQ(DecodeBase64Text("TWE="), "Ma");
    // One byte normally encodes with two padding signs; here both are left out.
    EXPECT_EQ(DecodeBase64Text("TQ"), "M");
}

TEST(TemplateDocumentTest, TextThatIsNoTemplateCannotBeRead) {
    // The four texts fail for different reasons: nothing to parse, a tag left open, well-formed
    // XML without a Vesk element, and an element whose name differs from Vesk in case.
    for (const char* xml : {"", "<Vesk Name='a'", "<Template><Collection/></Template>",
                            "<vesk Name='lower case is another element'/>"}) {
        EXPECT_THAT(ErrorOf([&] { TTemplateDocument::Parse(xml); }),
                    HasSubstr("The template cannot be read"))
            << xml;
    }
    // A file that cannot be loaded reports its path, so the message shows which template was
    // meant.
    EXPECT_THAT(ErrorOf([] { TTemplateDocument::LoadFile("/nonexistent/x.vsk"); }),
                HasSubstr("/nonexistent/x.vsk"));
}

TEST(TemplateDocumentTest, FindsTopElementsAnywhereButChildrenOnlyDirectlyBelowTheirParent) {
    const TTemplateDocument document = TTemplateDocument::Parse(R"(
        <Root>
          <Vesk Name="first"/><Vesk Name="second"/>
          <Part><Collection Name="Deep"/></Part>
          <Collection Name="Top"/>
          <collection Name="other case"/>
          <Table Name="Items">
            <Field Name="A"/>
            <Block><Field Name="Grandchild"/></Block>
            <field Name="other case"/>
            <Field Name="B"/>
          </Table>
        </Root>)");
    // With two Vesk elements in the document, the first one serves as the header.
    EXPECT_EQ(document.Header().RequiredText("Name"), "first");
    std::string collections;
    for (const TTemplateElement& element : document.Elements("Collection")) {
        collections += element.RequiredText("Name") + ";";
    }
    // Deep is found although it lies inside Part, and the results come in document order. The
    // lower-case collection element is left out because names match exactly.
    EXPECT_EQ(collections, "Deep;Top;");
    std::string fields;
    for (const TTemplateElement& field : First(document, "Table").Children("Field")) {
        fields += field.RequiredText("Name") + ";";
    }
    // The Field inside Block is a grandchild of Table and is therefore not listed, nor is the
    // lower-case field.
    EXPECT_EQ(fields, "A;B;");
}

TEST(TemplateDocumentTest, TheSerialisedDocumentReadsBackTheSame) {
    // The ampersand is read as a plain character and has to be escaped again on writing, or the
    // second Parse would fail. The non-ASCII letter and the single quote inside an attribute are
    // further characters that must survive the round trip.
    const TTemplateDocument document = TTemplateDocument::Parse(
        "<?xml version=\"1.0\"?><Vesk Name=\"Briefmarken &amp; Münzen\" UID=\"a'b\"/>");
    const std::string serialised = document.Serialized();
    const TTemplateDocument again = TTemplateDocument::Parse(serialised);
    EXPECT_EQ(again.Header().RequiredText("Name"), "Briefmarken & Münzen");
    EXPECT_EQ(again.Header().RequiredText("UID"), "a'b");
    // Compares the second output with the first and not with the source text, since writing may
    // change details such as the declaration or the quotes around attributes.
    EXPECT_EQ(again.Serialized(), serialised);
}

TEST(TemplateAttributeTest, AttributeNamesMatchExactlyAndAnAbsentOneDiffersFromAnEmptyOne) {
    // The lower-case name comes first, so a lookup that ignored case would return "lower" for
    // Name.
    const TTemplateDocument document =
        TTemplateDocument::Parse(R"(<Vesk name="lower" Empty="" Name="Upper"/>)");
    const TTemplateElement vesk = document.Header();
    EXPECT_EQ(vesk.RequiredText("Name"), "Upper");
    EXPECT_EQ(vesk.RequiredText("Empty"), "");
    // An attribute that is present but empty keeps its empty value; the default applies when the
    // attribute is absent, as for NAME on the next line.
    EXPECT_EQ(vesk.OptionalText("Empty", "default"), "");
    EXPECT_EQ(vesk.OptionalText("NAME", "default"), "default");
    // The message identifies the element by its kind and its own Name, which helps when a template
    // holds many elements of one kind.
    EXPECT_EQ(ErrorOf([&] { vesk.RequiredText("UID"); }),
              "The template's Vesk element \"Upper\" has no UID attribute.");
}

TEST(TemplateAttributeTest, BooleansAreTrueOnlyForTrueInAnyCase) {
    const struct {
        const char* attribute;
        bool expanded;
    } cases[] = {{R"(Expanded="true")", true}, {R"(Expanded="TRUE")", true},
                 {R"(Expanded="True")", true}, {R"(Expanded="yes")", false},
                 {R"(Expanded="1")", false},   {R"(Expanded=" true")", false},
                 {R"(Expanded="")", false},    {"", true}};
    // The last row leaves the attribute out and gets true, the default, whereas an empty Expanded
    // gives false. The row with a leading blank shows that the text is not trimmed before it is
    // compared.
    for (const auto& c : cases) {
        const TTemplateDocument document =
            TTemplateDocument::Parse(std::string("<Vesk><Group Name='g' Height='10' Columns='2' ") +
                                     c.attribute + "/></Vesk>");
        tcmGroup group(nullptr);
        ReadGroup(First(document, "Group"), group);
        EXPECT_EQ(group.Expanded, c.expanded) << c.attribute;
    }
}

TEST(TemplateAttributeTest, ANumberThatIsNoneFailsNamingElementAndAttribute) {
    // The length is the digit 5 followed by the letter O. It must be refused as a whole, so a
    // conversion that stopped at the first bad character and returned 5 would fail this test.
    const TTemplateDocument document = TTemplateDocument::Parse(
        R"(<Vesk><Table Name="Items"><Field Name="Title" Type="text" Length="5O"/></Table></Vesk>)");
    tcmField field(nullptr);
    EXPECT_EQ(ErrorOf([&] { ReadField(First(document, "Field"), field); }),
              "The Length attribute of the template's Field element \"Title\" is not a valid "
              "integer: '5O'.");
}

TEST(TemplateAttributeTest, ShortTextsKeepTheirFirst255BytesAndNoBrokenCharacter) {
    const std::string ascii(300, 'n');
    // The two-byte character takes up bytes 255 and 256. Cutting at 255 would keep half of it, so
    // the whole character is dropped and 254 bytes remain. The plain text of 300 bytes is cut at
    // exactly 255.
    const std::string accented = std::string(254, 'n') + "\xC3\xA9" + "tail";
    for (const auto& [name, kept] :
         {std::pair{ascii, std::string(255, 'n')}, std::pair{accented, std::string(254, 'n')}}) {
        const TTemplateDocument document =
            TTemplateDocument::Parse("<Vesk Name='" + name + "' Icon=''/>");
        tcmVesk header(nullptr);
        ReadHeader(document.Header(), TTemplateReader::Install, header);
        EXPECT_EQ(header.VeskName, kept);
    }
}

TEST(TemplateReaderTest, EachReaderInsistsOnItsOwnHeaderAttributes) {
    // Each header gets a Name, so an error can concern just the other attributes. The calls below
    // show that Install needs Icon but no Script, Build needs both, and Create needs neither.
    const auto missing = [](const char* attributes, TTemplateReader reader) {
        const TTemplateDocument document =
            TTemplateDocument::Parse(std::string("<Vesk Name='n' ") + attributes + "/>");
        tcmVesk header(nullptr);
        return ErrorOf([&] { ReadHeader(document.Header(), reader, header); });
    };
    EXPECT_THAT(missing("", TTemplateReader::Install), HasSubstr("no Icon attribute"));
    EXPECT_EQ(missing("", TTemplateReader::Create), "");
    EXPECT_THAT(missing("Script=''", TTemplateReader::Build), HasSubstr("no Icon attribute"));
    EXPECT_THAT(missing("Icon=''", TTemplateReader::Build), HasSubstr("no Script attribute"));
    EXPECT_EQ(missing("Icon=''", TTemplateReader::Install), "");

    const TTemplateDocument document =
        TTemplateDocument::Parse("<Vesk Name='n' Icon='' OnlineEnabled='true' Script='" +
                                 Base64("Sub A\r\nEnd Sub") + "'/>");
    tcmVesk installed(nullptr);
    ReadHeader(document.Header(), TTemplateReader::Install, installed);
    EXPECT_FALSE(installed.OnlineEnabled);  // installation does not read it
    tcmVesk built(nullptr);
    ReadHeader(document.Header(), TTemplateReader::Build, built);
    EXPECT_TRUE(built.OnlineEnabled);
    // The script is stored as Base64 and arrives decoded, with its CR LF line ends intact.
    EXPECT_EQ(built.Script, "Sub A\r\nEnd Sub");
}

TEST(TemplateReaderTest, TheMainCollectionIsTheFirstOfItsNameElseTheLast) {
    const struct {
        const char* mainCollection;
        // Both spellings of books match two elements when case is ignored, and the earlier one,
        // Books, is taken. An empty name and the unknown Cards match nothing, so the last
        // collection, Stamps, is used.
        const char* expected;
    } cases[] = {{"books", "Books"}, {"BOOKS", "Books"}, {"", "Stamps"}, {"Cards", "Stamps"}};
    for (const auto& c : cases) {
        const TTemplateDocument document = TTemplateDocument::Parse(
            R"(<Vesk Name="v"><Collection Name="Coins"/><Collection Name="Books"/>)"
            R"(<Collection Name="books"/><Collection Name="Stamps"/></Vesk>)");
        EXPECT_EQ(FindMainCollection(document, c.mainCollection).RequiredText("Name"), c.expected)
            << c.mainCollection;
    }
    const TTemplateDocument none = TTemplateDocument::Parse(R"(<Vesk Name="v"/>)");
    EXPECT_EQ(ErrorOf([&] { FindMainCollection(none, ""); }),
              "The template has no Collection element.");
    // The unnamed collection stands before the one asked for. The search needs each name it
    // passes, so it fails there although Books would match further on.
    const TTemplateDocument unnamed = TTemplateDocument::Parse(
        R"(<Vesk Name="v"><Collection MainTable="x"/><Collection Name="Books"/></Vesk>)");
    EXPECT_THAT(ErrorOf([&] { FindMainCollection(unnamed, "Books"); }),
                HasSubstr("Collection element has no Name attribute"));
}

TEST(TemplateReaderTest, CreationNeedsTheMainTableWhereInstallationDoesNot) {
    const TTemplateDocument document =
        TTemplateDocument::Parse(R"(<Vesk Name="v"><Collection Name="Stamps"/></Vesk>)");
    tcmCollection collection(nullptr);
    // An empty error text means the read succeeded; MainTable is then left empty, so code that
    // works on an installed collection cannot count on it being set.
    EXPECT_EQ(ErrorOf([&] {
                  ReadCollection(First(document, "Collection"), TTemplateReader::Install,
                                 collection);
              }),
              "");
    EXPECT_EQ(collection.MainTable, "");
    EXPECT_EQ(ErrorOf([&] {
                  ReadCollection(First(document, "Collection"), TTemplateReader::Create,
                                 collection);
              }),
              "The template's Collection element \"Stamps\" has no MainTable attribute.");
}

TEST(TemplateReaderTest, AFieldWithoutOptionalAttributesTakesItsNameAsCaptionAndNoPositions) {
    const TTemplateDocument document = TTemplateDocument::Parse(
        R"(<Vesk><Table Name="T"><Field Name="Title" Type="Text" Length="50"/></Table></Vesk>)");
    tcmField field(nullptr);
    ReadField(First(document, "Field"), field);
    EXPECT_EQ(field.ColumnCaption, "Title");
    // A missing position is -1, which keeps it distinct from an index of 0, while a missing width
    // is 0.
    EXPECT_EQ(field.GroupIndex, -1);
    EXPECT_EQ(field.ColumnIndex, -1);
    EXPECT_EQ(field.ColumnWidth, 0);
    EXPECT_EQ(field.FieldType, "Text");
}

TEST(TemplateReaderTest, ListsReportsAndGroupsReadTheirValuesAndDefaults) {
    const TTemplateDocument document = TTemplateDocument::Parse(
        "<Vesk><List Name='Colours'><Item Value='Red'/><Item Value='Blue'/><Item Value='Red'/>"
        "</List><Report Name='Default' isView='TRUE' ReportScript='" +
        Base64("<html></html>", true) + "'/><Group Name='G' Height='80' Columns='0' Caption='" +
        Base64("Stamp") + "'/></Vesk>");
    tcmList list(nullptr);
    ReadList(First(document, "List"), list);
    // The list keeps its order and its duplicate: Red appears twice, as in the template.
    EXPECT_EQ(list.Items, (std::vector<std::string>{"Red", "Blue", "Red"}));
    tcmReport report(nullptr);
    ReadReport(First(document, "Report"), report);
    // The template names no language for the report, so this is the default.
    EXPECT_EQ(report.ScriptLanguage, "DelphiScript");
    EXPECT_TRUE(report.isView);
    EXPECT_EQ(report.ReportScript, "<html></html>");
    tcmGroup group(nullptr);
    ReadGroup(First(document, "Group"), group);
    // A column count of 0 in the template is raised to 1, so a group has at least one column to
    // place its edits in.
    EXPECT_EQ(group.Columns, 1);
    EXPECT_EQ(group.Caption, "Stamp");
    EXPECT_EQ(group.FontSize, 0);
}

TEST(TemplateReaderTest, EditKindsAreTheirTypeInAnyCaseAndOtherKindsMakeNothing) {
    // The types are spelled in mixed case, and Columnlist appears in two spellings that must lead
    // to the same class. The class names are compared exactly, including the lower-case tcmedit.
    const struct {
        const char* type;
        const char* className;
    } cases[] = {
        {"Text", "tcmedit"},
        {"CHECKBOX", "tcmCheckbox"},
        {"updown", "tcmUpDown"},
        {"url", "tcmURLEdit"},
        {"LinkedFile", "tcmFileLinkEdit"},
        {"picture", "tcmPicture"},
        {"Memo", "tcmMemo"},
        {"money", "tcmMoney"},
        {"date", "tcmDate"},
        {"Checklist", "tcmCheckList"},
        {"radiogroup", "tcmRadioGroup"},
        {"columnlist", "tcmColumnList"},
        {"Columnlist", "tcmColumnList"},
        {"subcollection", "tcmSubCollection"},
    };
    // Declared outside the loop so that it outlives the edits made with it, which come back as
    // plain pointers that the test does not delete.
    platform::TComponent owner(nullptr);
    for (const auto& c : cases) {
        const TTemplateDocument document = TTemplateDocument::Parse(
            std::string("<Vesk><Edit Name='e' Picture='' Type='") + c.type + "'/></Vesk>");
        tcmFieldClass* edit = ReadEdit(First(document, "Edit"), &owner);
        ASSERT_NE(edit, nullptr) << c.type;
        EXPECT_EQ(edit->ClassInfo().Name(), c.className);
        EXPECT_EQ(edit->ComponentName, "e");
    }
    // A type that is absent, empty or unknown gives a null pointer and no error, so callers have
    // to check the result before using it.
    for (const char* xml : {"<Vesk><Edit Name='e'/></Vesk>", "<Vesk><Edit Type=''/></Vesk>",
                            "<Vesk><Edit Type='slider'/></Vesk>"}) {
        // The parsed document is a temporary that lives until the end of the full expression, long
        // enough for ReadEdit to use the element.
        EXPECT_EQ(ReadEdit(First(TTemplateDocument::Parse(xml), "Edit"), &owner), nullptr) << xml;
    }
}

TEST(TemplateReaderTest, EditsOfThePageBuilderTakeTheirDefaults) {
    const TTemplateDocument document =
        TTemplateDocument::Parse("<Vesk><Edit Type='memo' Column='0' Caption='" + Base64("Notes") +
                                 "'/><Edit Type='text' Name='t'/></Vesk>");
    platform::TComponent owner(nullptr);
    // The cast gives null both when nothing was made and when another kind was made, so the
    // assertion below covers either case.
    auto* memo = dynamic_cast<tcmMemo*>(ReadEdit(document.Elements("Edit")[0], &owner));
    ASSERT_NE(memo, nullptr);
    // Column was given as 0 and is raised to 1; the height of 150 is the memo's default, as the
    // template gives none.
    EXPECT_EQ(memo->Column, 1);
    EXPECT_EQ(memo->Height, 150);
    EXPECT_EQ(memo->Caption, "Notes");
    // The text kind alone needs its button's Picture, empty or not.
    EXPECT_EQ(ErrorOf([&] { ReadEdit(document.Elements("Edit")[1], &owner); }),
              "The template's Edit element \"t\" has no Picture attribute.");
}

TEST(TemplateReaderTest, CreationReadsEveryEditForTheListKindsInExactCase) {
    // The lower-case columnlist is skipped here, although ReadEdit accepts it. It has no Column
    // attributes and still causes no error, so these are read just for the edits that match. The
    // Checklist lies outside any Page and is found nevertheless, because the whole document is
    // searched.
    const TTemplateDocument document = TTemplateDocument::Parse(R"(
        <Vesk><Page><Group>
          <Edit Type="Columnlist" Name="Stamps" Column1="Country" Column2="" Column3="Year"
                Column4="" Column5=""/>
          <Edit Type="columnlist" Name="NotSearched"/>
          <Edit Type="text" Picture=""/>
        </Group></Page>
        <Other><Edit Type="Checklist" Name="Colours"/></Other></Vesk>)");
    const std::vector<TListFieldEdit> edits = ReadListFieldEdits(document);
    ASSERT_EQ(edits.size(), 2u);
    EXPECT_TRUE(edits[0].IsColumnList);
    EXPECT_EQ(edits[0].Name, "Stamps");
    // The captions are counted from 0, so index 2 holds Column3.
    EXPECT_EQ(edits[0].ColumnCaptions[2], "Year");
    EXPECT_FALSE(edits[1].IsColumnList);
    EXPECT_EQ(edits[1].Name, "Colours");

    // Unlike ReadEdit, which returns null for an edit without a Type, this reader treats it as an
    // error.
    EXPECT_EQ(ErrorOf([] {
                  ReadListFieldEdits(TTemplateDocument::Parse("<Vesk><Edit Name='x'/></Vesk>"));
              }),
              "The template's Edit element \"x\" has no Type attribute.");
    // Empty captions are accepted but absent ones are not: Column1 to Column3 pass, and of the two
    // that are missing the error names the first, Column4.
    EXPECT_EQ(ErrorOf([] {
                  ReadListFieldEdits(TTemplateDocument::Parse(
                      "<Vesk><Edit Type='Columnlist' Name='L' Column1='' Column2='' "
                      "Column3=''/></Vesk>"));
              }),
              "The template's Edit element \"L\" has no Column4 attribute.");
}

}  // namespace
}  // namespace koralind::collection
