// The edit pages built from a template: what each sample gives, the toolbar, the script bound to
// the controls, names, template pictures, and what a second build and CloseCollection free.

#include <gtest/gtest.h>

#include <QBuffer>
#include <QTreeWidget>
#include <cmath>

#include "collection/controls/common/html_label.h"
#include "collection/controls/common/speed_button.h"
#include "collection/pages/designer_tree.h"
#include "collection/template/template_error.h"
#include "platform/variant_convert.h"
#include "script/scripter/event_binding.h"
#include "tests/collection/pages/pages_fixture.h"

namespace koralind::collection {
namespace {

using testing::Base64;
using testing::OneGroup;
using testing::SmallTemplate;

// A 16 x 16 PNG, as a template's glyph.
std::string GlyphPng(int size = 16) {
    QImage image(size, size, QImage::Format_ARGB32);
    image.fill(Qt::darkGreen);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    // QImage::save needs a device already open for writing. The PNG bytes land in the array behind
    // the buffer and go back as Base64, the form in which these templates carry pictures.
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return Base64(bytes.toStdString());
}

// Gives the text without its markup, so a caption written as <b>Title</b> compares equal to
// "Title".
std::string Caption(const THTMLabel& label) {
    return label.PlainText().toStdString();
}

class PageBuilderTest : public testing::PagesTest {};

TEST_F(PageBuilderTest, TheStampsSampleGivesItsPagesGroupsAndBoundControls) {
    OpenSample("stamps.vsk",
               "INSERT INTO Stamps (CID, Title, Country, Year, Condition) VALUES (1, 'Penny "
               "Black', 'Great Britain', 1840, 'Used')");
    Build();

    TGSPages* pages = engine->PageControl();
    ASSERT_NE(pages, nullptr);
    EXPECT_EQ(pages->Name(), "CollectionPages");
    // An assertion and not an expectation, because Pages(1) is read below and must exist.
    ASSERT_EQ(pages->PageCount(), 2u);
    EXPECT_EQ(pages->Pages(0)->Name(), "pgStamp");
    EXPECT_EQ(pages->Pages(0)->Text(), "Stamp");
    EXPECT_EQ(pages->Pages(1)->Text(), "Details");
    EXPECT_EQ(pages->ActivePageIndex(), 0);
    EXPECT_TRUE(engine->ToolbarPanel()->isHidden());  // the sample has no buttons
    EXPECT_TRUE(engine->opened());
    EXPECT_TRUE(engine->templatestring().empty());
    EXPECT_EQ(engine->CollectionTID(), "koralind-stamps");

    auto* group = Find<TGroupPanel>("grpCondition");
    ASSERT_NE(group, nullptr);
    EXPECT_EQ(group->Text(), "Condition");
    // The Tag of a group panel holds its number of columns; a template value of 0 is stored as 1,
    // which CaptionsAndGroupsFollowTheTemplate checks.
    EXPECT_EQ(group->Tag(), 2);

    auto* title = Find<TCollectionEdit>("Title");
    ASSERT_NE(title, nullptr);
    EXPECT_EQ(title->DataField(), "Title");
    EXPECT_EQ(title->Text(), "Penny Black");  // the dataset was refreshed after the build
    EXPECT_FALSE(title->Button1().Visible());
    EXPECT_TRUE(Find<TCollectionEdit>("Country")->Button1().Visible());  // it has a pick list
    EXPECT_EQ(Find<TCollectionUpDown>("Year")->Value(), 1840);

    auto* condition = Find<TCollectionRadioGroup>("Condition");
    EXPECT_EQ(condition->Items(), (std::vector<std::string>{"Mint", "Unused", "Used"}));
    EXPECT_EQ(condition->Text(), "Condition");
    // The record holds 'Used', the third of the items above, so the index counted from zero is 2.
    EXPECT_EQ(condition->ItemIndex(), 2);
    auto* colours = Find<TCollectionChecklist>("Colours");
    // The check list works on itemid and not on a field named after the control, and it needs the
    // collection's id besides.
    EXPECT_EQ(colours->DataField(), "itemid");
    EXPECT_EQ(colours->CID(), cid);
    auto* provenance = Find<TCollectionColumnEdit>("Provenance");
    EXPECT_EQ(provenance->Columns(), (std::vector<std::string>{"Owner", "From", "Until"}));
    EXPECT_TRUE(Find<TCollectionURLEdit>("CatalogueLink")->IsURL());
    EXPECT_FALSE(Find<TCollectionURLEdit>("Certificate")->IsURL());
    EXPECT_EQ(Find<TCollectionPicture>("Picture")->DataField(), "Picture");
    EXPECT_EQ(Find<TCollectionMemo>("Notes")->DataField(), "Notes");

    // Every control reaches the script under its template name, and so do the engine's objects.
    for (const char* name :
         {"VeskDataSource", "scripter", "CollectionPages", "pgStamp", "grpStamp", "Title",
          "Condition", "Colours", "Provenance", "Picture", "Acquired"}) {
        EXPECT_TRUE(engine->FieldScripter()->HasOwnItem(name)) << name;
    }
    EXPECT_EQ(engine->FieldScripter()->Language(), "VBScript");
}

TEST_F(PageBuilderTest, BuildingOverAnOpenRecordLeavesItsDateAsStored) {
    OpenSample("stamps.vsk",
               "INSERT INTO Stamps (CID, Title, Acquired) VALUES (1, 'Penny Black', "
               "'2021-05-03 14:30:00')");
    const std::string stored = Select("SELECT Acquired FROM Stamps");
    // Select ends a row with a line break, so a lone "\n" would mean an empty date. Without this
    // guard the comparison at the end could pass with nothing stored.
    ASSERT_NE(stored, "\n");
    Build();

    // Filling the controls from the record must not count as a change by the user, or merely
    // opening the pages would put the record into edit.
    EXPECT_EQ(table->State(), platform::db::dsBrowse);
    auto* acquired = Find<TCollectionDateEdit>("Acquired");
    ASSERT_NE(acquired, nullptr);
    // A date-time value counts days, with the time as its fraction: 14:30 is about 0.604 of a day.
    // The control keeps only the whole day, so writing its value back would lose the time.
    EXPECT_EQ(acquired->Date(), std::floor(table->FieldByName("Acquired").AsDateTime()));
    EXPECT_EQ(acquired->FieldTitle(), "Acquired on");  // what a refused date names
    // If the build did put the record into edit, posting brings any shortened date into the table,
    // where the next comparison finds it.
    if (table->State() != platform::db::dsBrowse) table->Post();
    EXPECT_EQ(Select("SELECT Acquired FROM Stamps"), stored);
}

TEST_F(PageBuilderTest, TheTradingCardsSampleBindsItsChangeRoutine) {
    OpenSample("trading_cards.vsk",
               "INSERT INTO TradingCards (CID, Player, Graded, Grade) VALUES (1, 'Mantle', False, "
               "0)");
    Build();
    ASSERT_EQ(engine->PageControl()->PageCount(), 3u);
    auto* graded = Find<TCollectionCheckbox>("Graded");
    auto* grade = Find<TCollectionUpDown>("Grade");
    ASSERT_NE(graded, nullptr);
    EXPECT_EQ(graded->Text(), "Graded");  // a check box's caption is its own
    EXPECT_EQ(Find<TCollectionColumnEdit>("Trades")->Columns().size(), 4u);

    // The record starts with Graded False, so this is a real change and fires the bound routine,
    // which switches the Grade control on; clearing the box switches it off again.
    graded->SetChecked(true);
    EXPECT_TRUE(grade->Enabled());
    graded->SetChecked(false);
    EXPECT_FALSE(grade->Enabled());
}

TEST_F(PageBuilderTest, AChangeRoutineRunsAndThenTheHandlerItFound) {
    const std::string script =
        "Dim Changes\r\nDim Clicks\r\nSub TitleChanged(Sender)\r\n  Changes = Changes + 1\r\n"
        "End Sub\r\nSub KindsClicked(Sender)\r\n  Clicks = Clicks + 1\r\nEnd Sub\r\n";
    // Title is bound to a field and Kinds to a list, so the two edits cover a plain change event
    // and one whose control also has a handler of the engine to run.
    OpenCollection(
        SmallTemplate(OneGroup("<Edit Type=\"Text\" Name=\"Title\" Field=\"Title\" Picture=\"\" "
                               "ChangeEvent=\"TitleChanged\"/>"
                               "<Edit Type=\"Checklist\" Name=\"Kinds\" ListName=\"Kinds\" "
                               "Column=\"2\" ChangeEvent=\"KindsClicked\"/>"),
                      script),
        "INSERT INTO Items (CID, Title) VALUES (1, 'A')");
    Build();
    auto* title = Find<TCollectionEdit>("Title");
    auto* kinds = Find<TCollectionChecklist>("Kinds");

    // The bindings were made while CallExisting was still on, with the engine's handlers in place.
    const auto& titleEvent = *title->ClassInfo().FindProperty("OnChange");
    // Reads the adapter now attached to the OnChange property of the control. It has to know both
    // that it should call the earlier handler and which handler that was; either one alone would
    // lose the engine's own reaction.
    const script::TEventAdapterRef titleBinding = script::CurrentAdapter(*title, titleEvent);
    ASSERT_NE(titleBinding, nullptr);
    EXPECT_TRUE(titleBinding->CallPrevious());
    EXPECT_TRUE(titleBinding->PreviousHandler().has_value());

    // The routine may already have run while the controls were being filled, so the test measures
    // the increase and not an absolute count. In VBScript a variable that was never assigned
    // counts as 0 when added to.
    const int before = platform::VarToInteger(ScriptVar("Changes"));
    title->setText("B");
    EXPECT_EQ(platform::VarToInteger(ScriptVar("Changes")), before + 1);

    // The check list's own handler runs after the routine: the record goes into edit.
    ASSERT_GT(kinds->count(), 0);
    // Fixes the state before the toggle, so that dsEdit afterwards can only come from the check
    // list's handler and not from the text set above.
    EXPECT_EQ(table->State(), platform::db::dsBrowse);
    kinds->ToggleItem(0);
    EXPECT_EQ(platform::VarToInteger(ScriptVar("Clicks")), 1);
    EXPECT_EQ(table->State(), platform::db::dsEdit);
    table->Cancel();
}

TEST_F(PageBuilderTest, ButtonsSitSideBySideOnTheToolbarAndRunTheirRoutines) {
    // The three buttons cover a glyph with a routine, neither of them, and a picture that does not
    // decode. The first and the third share the routine One.
    const std::string buttons =
        "<Button Name=\"btnOne\" ClickEvent=\"One\" Hint=\"First\" Picture=\"" + GlyphPng() +
        "\"/><Button Name=\"btnTwo\" ClickEvent=\"\" Hint=\"Second\" Picture=\"\"/>"
        "<Button Name=\"btnThree\" ClickEvent=\"One\" Hint=\"Third\" Picture=\"" +
        Base64("not a picture") + "\"/>";
    // Buttons and groups reach the script by name too.
    OpenCollection(SmallTemplate(buttons + OneGroup(""),
                                 "Dim Ones\r\nSub One(Sender)\r\n  Ones = Ones + 1\r\n"
                                 "  btnTwo.Enabled = False\r\n  grp.Caption = \"Pressed\"\r\n"
                                 "End Sub\r\n"),
                   "");
    Build();
    Show();
    EXPECT_FALSE(engine->ToolbarPanel()->isHidden());
    EXPECT_EQ(engine->ToolbarPanel()->height(), 27);
    const char* names[] = {"btnOne", "btnTwo", "btnThree"};
    // Each button starts 25 pixels after the one before it: 1, 1 + 25 = 26, 26 + 25 = 51.
    const int lefts[] = {1, 26, 51};
    for (int i = 0; i < 3; ++i) {
        auto* button = Find<TSpeedButton>(names[i]);
        ASSERT_NE(button, nullptr) << names[i];
        EXPECT_EQ(button->Left(), lefts[i]);
        EXPECT_EQ(button->Top(), 2);
        EXPECT_TRUE(button->Flat());
    }
    EXPECT_EQ(Find<TSpeedButton>("btnOne")->Hint(), "First");
    EXPECT_FALSE(Find<TSpeedButton>("btnOne")->icon().isNull());
    EXPECT_TRUE(Find<TSpeedButton>("btnThree")->icon().isNull());  // left out: no picture
    // This click runs One, which disables btnTwo and renames the group through their script names.
    // The click on btnTwo therefore adds nothing, and btnThree brings Ones to 2.
    Find<TSpeedButton>("btnOne")->click();
    Find<TSpeedButton>("btnTwo")->click();  // its item stays unbound
    Find<TSpeedButton>("btnThree")->click();
    EXPECT_EQ(platform::VarToInteger(ScriptVar("Ones")), 2);
    EXPECT_FALSE(Find<TSpeedButton>("btnTwo")->isEnabled());
    EXPECT_EQ(Find<TGroupPanel>("grp")->Text(), "Pressed");
    // The event item has CallExisting off once the build is over, while the bindings made for
    // edits during the build still report CallPrevious, as the test before this one checks.
    EXPECT_FALSE(engine->FieldScripter()->Events().Items(0)->CallExisting());
}

TEST_F(PageBuilderTest, ATextEditShowsItsButtonsByItsListAndGlyph) {
    struct Case {
        const char* name;
        std::string attributes;
        bool dropDown, glyphButton, glyph;
    };
    // Button1 follows ListName and Button2 follows ButtonClickEvent. The glyph decides neither:
    // with no routine it is loaded but its button stays hidden, and with a routine the button
    // shows even if the picture cannot be decoded.
    const Case cases[] = {
        {"plain", "Picture=\"\"", false, false, false},
        {"pick list", "Picture=\"\" ListName=\"Kinds\"", true, false, false},
        {"glyph without routine stays hidden", "Picture=\"" + GlyphPng() + "\"", false, false,
         true},
        {"routine with glyph", "Picture=\"" + GlyphPng() + "\" ButtonClickEvent=\"Go\"", false,
         true, true},
        {"a glyph that does not decode is left out",
         "Picture=\"" + Base64("BM not really") + "\" ButtonClickEvent=\"Go\"", false, true, false},
    };
    OpenCollection(SmallTemplate(OneGroup("")), "");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // With the database off, Build takes the template from templatestring, so each case can
        // bring its own text without storing another collection.
        engine->SetUseDatabase(false);
        // The type is written TEXT here and Text in other tests; both give a text edit, so the
        // case of a type name does not matter.
        engine->Settemplatestring(SmallTemplate(
            OneGroup("<Edit Type=\"TEXT\" Name=\"Title\" Field=\"Title\" " + c.attributes + "/>")));
        Build();
        auto* edit = Find<TCollectionEdit>("Title");
        ASSERT_NE(edit, nullptr);
        EXPECT_EQ(edit->Button1().Visible(), c.dropDown);
        EXPECT_EQ(edit->Button2().Visible(), c.glyphButton);
        EXPECT_EQ(!edit->Button2().Glyph().isNull(), c.glyph);
    }
}

TEST_F(PageBuilderTest, ATallGlyphMakesTheEditTaller) {
    OpenCollection(SmallTemplate(OneGroup("<Edit Type=\"Text\" Name=\"Title\" Field=\"Title\" "
                                          "ButtonClickEvent=\"Go\" Picture=\"" +
                                          GlyphPng(48) + "\"/>")),
                   "");
    Build();
    // The edit grows with its glyph: 48 pixels of picture and 4 more make 52.
    EXPECT_EQ(Find<TCollectionEdit>("Title")->Height(), 52);
}

TEST_F(PageBuilderTest, ColumnListsCountTheirColumnsAfresh) {
    OpenCollection(
        SmallTemplate(OneGroup(
            "<Edit Type=\"Columnlist\" Name=\"First\" Column1=\"A\" Column2=\"\" Column3=\"C\" "
            "Column4=\"\" Column5=\"\"/>"
            "<Edit Type=\"ColumnList\" Name=\"Second\" Column1=\"X\" Column=\"2\"/>"
            "<Edit Type=\"SubCollection\" Name=\"Third\" Collection=\"Other\" Column=\"0\"/>"
            "<Edit Type=\"Gauge\" Name=\"Skipped\"/><Edit Type=\"\" Name=\"AlsoSkipped\"/>")),
        "");
    Build();
    // The empty Column2 is kept because Column3 follows it, which holds C in third place; the
    // empty Column4 and Column5 at the end are dropped.
    EXPECT_EQ(Find<TCollectionColumnEdit>("First")->Columns(),
              (std::vector<std::string>{"A", "", "C"}));
    // Second comes right after a list of three columns but must report one. A count carried over
    // from First would give it extra empty columns.
    EXPECT_EQ(Find<TCollectionColumnEdit>("Second")->Columns(), (std::vector<std::string>{"X"}));
    auto* sub = Find<TCollectionColumnEdit>("Third");
    EXPECT_TRUE(sub->Columns().empty());
    EXPECT_EQ(sub->Column, 1);  // column 0 counts as the first
    // An unknown type, or an empty one, is passed over without an error and leaves no control
    // behind, while the edits around it are still built.
    EXPECT_EQ(Find<QWidget>("Skipped"), nullptr);
    for (const char* name : {"First", "Second", "Third"}) {
        EXPECT_TRUE(engine->FieldScripter()->HasOwnItem(name)) << name;
    }
}

TEST_F(PageBuilderTest, NamesMustBeIdentifiersUniqueAmongTheirSiblings) {
    struct Case {
        const char* name;
        std::string collection;
        const char* error;  // empty: the build succeeds
    };
    // Names are compared without regard to case, so "notes" collides with "Notes". The date edit
    // called When is named after its field Year and so meets the text edit of that name. Empty
    // names are exempt from both the identifier and the uniqueness rule.
    const Case cases[] = {
        {"an edit name with a blank",
         OneGroup("<Edit Type=\"Memo\" Name=\"My notes\" Field=\"Notes\"/>"),
         "'My notes' is not a valid component name"},
        {"two edits of one name in a group",
         OneGroup("<Edit Type=\"Memo\" Name=\"Notes\" Field=\"Notes\"/>"
                  "<Edit Type=\"Memo\" Name=\"notes\" Field=\"Notes\"/>"),
         "A component named notes already exists"},
        {"a date edit takes its field's name",
         OneGroup("<Edit Type=\"Text\" Name=\"Year\" Field=\"Title\" Picture=\"\"/>"
                  "<Edit Type=\"Date\" Name=\"When\" Field=\"Year\"/>"),
         "A component named Year already exists"},
        {"a page name that is no identifier", "<Page Name=\"1st\" Caption=\"\"/>",
         "'1st' is not a valid component name"},
        {"an edit name with letters beyond ASCII",
         OneGroup("<Edit Type=\"Memo\" Name=\"Not\xC3\xA9s\" Field=\"Notes\"/>"),
         "'Not\xC3\xA9s' is not a valid component name"},
        {"empty names pass",
         OneGroup("<Edit Type=\"Memo\" Name=\"\" Field=\"Notes\"/>"
                  "<Edit Type=\"Memo\" Name=\"\" Field=\"Notes\"/>"),
         ""},
    };
    OpenCollection(SmallTemplate(OneGroup("")), "");
    engine->SetUseDatabase(false);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        engine->Settemplatestring(SmallTemplate(c.collection));
        if (*c.error == '\0') {
            EXPECT_NO_THROW(Build());
            // These pages stay open without harm: a further Build frees the earlier ones itself,
            // as ASecondBuildFreesTheFirstPagesAndScripter checks.
            continue;
        }
        try {
            Build();
            // Reached only if Build did not throw. An exception of another type is not caught
            // below and fails the test as well.
            ADD_FAILURE() << "built";
        } catch (const platform::EComponentError& error) {
            EXPECT_STREQ(error.what(), c.error);
        }
        EXPECT_TRUE(engine->opened());  // what was built stays for CloseCollection
        // A build that stops halfway still leaves the engine opened, so the partial pages are
        // closed here before the next case starts.
        engine->CloseCollection();
        EXPECT_FALSE(engine->opened());
        EXPECT_EQ(engine->PageControl(), nullptr);
    }
}

TEST_F(PageBuilderTest, ATemplateFaultStopsTheBuild) {
    OpenCollection(SmallTemplate(OneGroup("")), "");
    engine->SetCollection(99);  // no such collection: no template text
    EXPECT_THROW(Build(), ETemplateError);
    // The valid collection is put back first, so the missing connection is the only fault left for
    // the next Build to report.
    engine->SetCollection(cid);
    engine->SetConnection(nullptr);
    EXPECT_THROW(Build(), ETemplateError);
    // From here the text comes from templatestring, so the connection that is still null plays no
    // part and the failure must come from the template itself.
    engine->SetUseDatabase(false);
    engine->Settemplatestring(SmallTemplate(OneGroup("<Edit Type=\"Text\" Name=\"T\"/>")));
    EXPECT_THROW(Build(), ETemplateError);  // a text edit needs its Picture
}

TEST_F(PageBuilderTest, TheScriptCompilesAtItsFirstCallNotAtTheBuild) {
    OpenCollection(SmallTemplate(OneGroup("<Edit Type=\"Memo\" Name=\"Notes\" Field=\"Notes\" "
                                          "ChangeEvent=\"Changed\"/>"),
                                 "Sub Changed(Sender\r\n"),
                   "");
    std::vector<std::string> errors;
    EXPECT_TRUE(engine->BuildPages(window));
    // The handler can be set only after the build, because the scripter it belongs to is created
    // there. The missing parenthesis in the script has not been noticed at this point.
    engine->FieldScripter()->OnError = [&](platform::TObject*, const script::ExcepInfo& info,
                                           std::int32_t, std::int32_t, bool& handled) {
        errors.push_back(info.bstrDescription);
        handled = true;
    };
    // No run of the script exists yet, which shows that building the pages binds the routine by
    // name without compiling its text.
    EXPECT_EQ(engine->FieldScripter()->ScriptRun(), nullptr);
    // Changing the text fires the change event, and this first call makes the scripter compile the
    // script and report the error.
    Find<TCollectionMemo>("Notes")->setPlainText("typed");
    EXPECT_FALSE(errors.empty());
}

TEST_F(PageBuilderTest, ASecondBuildFreesTheFirstPagesAndScripter) {
    OpenSample("stamps.vsk", "INSERT INTO Stamps (CID, Title) VALUES (1, 'A')");
    Build();
    // A QPointer becomes null when its object is destroyed, so the test can ask about the first
    // pages after the second build without touching freed memory.
    QPointer<TGSPages> first = engine->PageControl();
    script::TQXScripter* firstScripter = engine->FieldScripter();
    Build();
    EXPECT_TRUE(first.isNull());
    EXPECT_NE(engine->PageControl(), nullptr);
    // The scripters are counted among the owner's components instead of comparing addresses, since
    // a new object may be given the address of a freed one.
    std::size_t scripters = 0;
    for (std::size_t i = 0; i < owner.ComponentCount(); ++i) {
        if (dynamic_cast<script::TQXScripter*>(owner.Components(i)) != nullptr) ++scripters;
    }
    EXPECT_EQ(scripters, 1u);
    // The window, too, must hold only the new pages; a leftover control would still be a child of
    // it.
    EXPECT_EQ(window.findChildren<TGSPages*>().size(), 1);
    (void)firstScripter;

    // Closing frees the pages and keeps the scripter until the next build.
    engine->CloseCollection();
    EXPECT_EQ(engine->PageControl(), nullptr);
    EXPECT_FALSE(engine->opened());
    EXPECT_NE(engine->FieldScripter(), nullptr);
    // Without a designer tree the header goes away with the pages; ADesignerTreeMirrorsTheTemplate
    // checks the opposite when a tree is set.
    EXPECT_EQ(engine->TemplateHeader(), nullptr);
}

TEST_F(PageBuilderTest, CaptionsAndGroupsFollowTheTemplate) {
    // Each group tests a fallback: grpA has no usable column count and starts collapsed, grpB has
    // a background that is no picture, and grpC has a valid one for comparison.
    const std::string groups =
        "<Page Name=\"pg\" Caption=\"" + Base64("Page") + "\"><Group Name=\"grpA\" Caption=\"" +
        Base64("<b>Main</b> data") +
        "\" Height=\"120\" Columns=\"0\" Expanded=\"False\" FontSize=\"12\">"
        "<Edit Type=\"Text\" Name=\"Title\" Field=\"title\" Picture=\"\" BorderStyle=\"8\" "
        "Caption=\"" +
        Base64("<b>Title</b>") +
        "\"/></Group>"
        "<Group Name=\"grpB\" Height=\"100\" Columns=\"3\" Background=\"" +
        Base64("garbage") + "\"/><Group Name=\"grpC\" Height=\"50\" Columns=\"1\" Background=\"" +
        GlyphPng() + "\"/></Page>";
    OpenCollection(SmallTemplate(groups), "");
    Build();
    auto* grpA = Find<TGroupPanel>("grpA");
    EXPECT_EQ(grpA->Tag(), 1);  // Columns 0 counts as one
    EXPECT_FALSE(grpA->Expanded());
    EXPECT_EQ(grpA->CaptionFontSize(), 12);
    // The panel keeps the markup in its Text, whereas the label of an edit is compared below by
    // its plain text.
    EXPECT_EQ(grpA->Text(), "<b>Main</b> data");
    EXPECT_EQ(Find<TCollectionEdit>("Title")->DataField(),
              "title");                                        // found without regard to case
    EXPECT_FALSE(Find<TCollectionEdit>("Title")->hasFrame());  // border style 8: none
    const auto labels = grpA->findChildren<THTMLabel*>();
    // One edit in the group means exactly one caption label, and the assertion guards the call to
    // front() after it.
    ASSERT_EQ(labels.size(), 1);
    EXPECT_EQ(Caption(*labels.front()), "Title");
    EXPECT_TRUE(Find<TGroupPanel>("grpB")->Background().isNull());  // left out: no picture
    EXPECT_EQ(Find<TGroupPanel>("grpC")->Background().size(), QSize(16, 16));
}

TEST_F(PageBuilderTest, ADesignerTreeMirrorsTheTemplate) {
    QTreeWidget tree;
    // The tree has to be set before Build, which fills it while reading the template.
    engine->SetCollectionTree(&tree);
    OpenSample("stamps.vsk", "");
    Build();
    QTreeWidgetItem* root = tree.topLevelItem(0);
    EXPECT_EQ(root->text(0), "Stamps");
    EXPECT_EQ(root->child(0)->child(0)->text(0), "Stamps");  // the table
    EXPECT_EQ(root->child(0)->child(0)->data(0, TDesignerTree::kImageRole).toInt(), 7);
    // Under the root, child 0 holds the tables, child 1 the collections and child 2 the lists;
    // this takes the first collection.
    QTreeWidgetItem* collection = root->child(1)->child(0);
    EXPECT_EQ(collection->data(0, TDesignerTree::kImageRole).toInt(), 45);
    // The collection's child(0) is its first page, and child(1) of that page is its second group.
    QTreeWidgetItem* group = collection->child(0)->child(1);
    EXPECT_EQ(group->text(0), "grpCondition");
    EXPECT_EQ(group->child(0)->text(0), "Condition");
    EXPECT_EQ(group->child(0)->data(0, TDesignerTree::kImageRole).toInt(), 62);
    // An item leads back to the template object it stands for. The cast checks that this is the
    // radio group's own class and not merely some object.
    EXPECT_NE(dynamic_cast<tcmRadioGroup*>(TDesignerTree::ObjectOf(*group->child(0))), nullptr);
    EXPECT_EQ(root->child(2)->childCount(), 3);  // the lists
    EXPECT_TRUE(root->isExpanded());
    // The engine and the root item share one header object, and it must outlive CloseCollection
    // because the tree still refers to it.
    EXPECT_EQ(engine->TemplateHeader(), TDesignerTree::ObjectOf(*root));
    engine->CloseCollection();
    EXPECT_NE(engine->TemplateHeader(), nullptr);  // the tree keeps its header
    // The tree is a local of this test and is destroyed before the fixture's engine, so the engine
    // has to let go of its pointer first.
    engine->SetCollectionTree(nullptr);
}

}  // namespace
}  // namespace koralind::collection
