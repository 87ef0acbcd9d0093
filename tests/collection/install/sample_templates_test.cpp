// The sample templates the program ships: each installs and makes collections, uses every kind of
// field control the page builder makes from data, and its VBScript change handler and default
// preview work on a record of the collection.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <set>
#include <string>

#include "collection/install/install_resources.h"
#include "collection/template/field_controls.h"
#include "collection/template/template_document.h"
#include "collection/template/template_reader.h"
#include "platform/db/data_source.h"
#include "platform/text_compare.h"
#include "script/page_producer/script_page_producer.h"
#include "sql/script_bindings/database_bindings.h"
#include "tests/collection/install/install_fixture.h"
#include "tests/collection/support/script_support.h"

namespace koralind::collection {
namespace {

using ::testing::HasSubstr;

// Changes only the ASCII letters, adding 32 so that A (65) becomes a (97). Other bytes, such as
// those of UTF-8 text, pass through whatever the locale.
std::string Lower(std::string text) {
    std::transform(text.begin(), text.end(), text.begin(),
                   [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c + 32) : c; });
    return text;
}

// The samples are loaded on the first call and kept in a static, so the returned reference stays
// valid between calls. An unknown file name throws, which fails the calling test at once.
const TSampleTemplate& Sample(const std::string& fileName) {
    static const std::vector<TSampleTemplate> samples = SampleTemplates();
    for (const TSampleTemplate& sample : samples) {
        if (sample.FileName == fileName) return sample;
    }
    throw std::runtime_error("no sample " + fileName);
}

class SampleTemplatesTest : public testing::InstallTest {
protected:
    // The sample installed, a collection made from it and the collection's item table open on its
    // first record, as the main window has it.
    void OpenCollection(const std::string& fileName, const std::string& insert) {
        // The order matters: the template must be installed before a collection can be created
        // from its UID, and creating the collection makes the item table that the insert needs.
        // The header is read a second time here because the tests need its script and UID.
        Install(Sample(fileName).Xml);
        const TTemplateDocument document = TTemplateDocument::Parse(Sample(fileName).Xml);
        tcmVesk header(nullptr);
        ReadHeader(document.Header(), TTemplateReader::Build, header);
        script = header.Script;
        cid = Create(header.UID, "Mine");
        tableName = document.Elements("Table").at(0).RequiredText("Name");
        Exec(insert);
        // Opened after the insert, so that there is a record for the data source and its controls
        // to show.
        table = OpenTable(tableName);
        source.SetDataSet(table.get());
    }
    // Runs before any member is destroyed, so the data source lets go of the table while both
    // still exist. The members then go in reverse order of declaration: scripter, owner, source
    // and last the table.
    ~SampleTemplatesTest() override { source.SetDataSet(nullptr); }

    // Makes a control under the fixture's owner, ties it to the open record and adds it to the
    // script engine under the name the template's script uses for it. An empty field name leaves
    // the control without a column.
    template <typename C>
    C* Control(const std::string& name, const std::string& field) {
        auto* control = new C(&owner);
        control->SetName(name);
        control->SetDataSource(&source);
        if (!field.empty()) control->SetDataField(field);
        scripter.scripter.AddObjectToScript(control, name, true);
        return control;
    }
    // Loads the sample's whole script and routes the control's OnChange event to one routine in
    // it. OpenCollection must have run first, because it fills the script text.
    void BindChange(platform::TComponent& control, const std::string& routine) {
        scripter.scripter.SetScriptText(script);
        script::TEventItem& item = scripter.scripter.Events().Add();
        item.SetComponent(&control);
        item.SetEvent("OnChange");
        item.SetScriptMethod(routine);
    }

    std::string script;
    std::int32_t cid = 0;
    std::string tableName;
    // Declared before the data source and the controls' owner, so it is destroyed after them. Keep
    // that order when adding members.
    std::unique_ptr<sql::TOSTRELTable> table;
    platform::db::TDataSource source{nullptr};
    platform::TComponent owner{nullptr};
    testing::TestScripter scripter;
};

TEST_F(SampleTemplatesTest, TheProgramCarriesTwoSamples) {
    std::vector<std::string> names;
    for (const TSampleTemplate& sample : SampleTemplates()) names.push_back(sample.FileName);
    // Compares the vectors element by element, so the order of the samples is checked as well as
    // their names.
    EXPECT_EQ(names, (std::vector<std::string>{"stamps.vsk", "trading_cards.vsk"}));
}

TEST_F(SampleTemplatesTest, EachUsesEveryKindOfDataControlAndNamesOnlyRoutinesItsScriptHas) {
    const std::set<std::string> kinds = {"text",       "checkbox",  "updown",     "url",
                                         "linkedfile", "picture",   "memo",       "money",
                                         "date",       "checklist", "radiogroup", "columnlist"};
    for (const char* fileName : {"stamps.vsk", "trading_cards.vsk"}) {
        SCOPED_TRACE(fileName);
        const TTemplateDocument document = TTemplateDocument::Parse(Sample(fileName).Xml);
        tcmVesk header(nullptr);
        ReadHeader(document.Header(), TTemplateReader::Build, header);
        EXPECT_FALSE(header.DefaultIcon.empty());
        std::set<std::string> used;
        platform::TComponent owner(nullptr);
        for (const TTemplateElement& edit : document.Elements("Edit")) {
            // A set counts a repeated type once, and lower-casing makes the spelling in the
            // template irrelevant. The equality check after the loop therefore fails both for a
            // kind that no edit uses and for one missing from the expected list.
            used.insert(Lower(edit.RequiredText("Type")));
            EXPECT_NE(ReadEdit(edit, &owner), nullptr);
            const std::string routine = edit.OptionalText("ChangeEvent");
            if (!routine.empty()) {
                // VBScript ignores case in names, so both sides are lower-cased: ConditionChange
                // is looked up as "sub conditionchange(sender)". The match is on exact text, so a
                // space before the parenthesis would make it fail.
                EXPECT_THAT(Lower(header.Script), HasSubstr("sub " + Lower(routine) + "(sender)"));
            }
        }
        EXPECT_EQ(used, kinds);
        EXPECT_FALSE(document.Elements("List").empty());
        EXPECT_EQ(ReadListFieldEdits(document).size(), 2u);  // a column list and a check list
    }
}

TEST_F(SampleTemplatesTest, EachInstallsAndMakesCollectionsThatShareTheItemTable) {
    for (const char* fileName : {"stamps.vsk", "trading_cards.vsk"}) {
        Install(Sample(fileName).Xml);
    }
    EXPECT_EQ(Select("SELECT tid, friendlyname, tablename FROM templates ORDER BY tid"),
              "koralind-stamps|Stamps|Stamps\n"
              "koralind-trading-cards|Trading cards|TradingCards\n");
    EXPECT_EQ(Create("koralind-stamps", "My stamps"), 1);
    EXPECT_EQ(Create("koralind-trading-cards", "My cards"), 2);
    // A second collection from the stamps template has to work although its item table already
    // exists. It gets id 3 but shares the table Stamps with collection 1, and the CID column tells
    // their items apart.
    EXPECT_EQ(Create("koralind-stamps", "Grandfather's stamps"), 3);
    EXPECT_EQ(Select("SELECT CID, TableName FROM Collections"),
              "1|Stamps\n2|TradingCards\n3|Stamps\n");
    // Each collection receives its own default preview, so three collections from two templates
    // give three rows.
    EXPECT_EQ(Select("SELECT count(*) FROM reports WHERE DefaultPreview = True"), "3\n");
    EXPECT_EQ(Select("SELECT count(*) FROM picklistchoices WHERE CID = 1 AND LID = 'Conditions'"),
              "3\n");
    EXPECT_EQ(Select("SELECT fldName FROM ldfields WHERE CID = 2"), "Features\nTrades\n");
}

TEST_F(SampleTemplatesTest, TheStampsChangeHandlerEnablesTheCancellationOfAUsedStamp) {
    OpenCollection("stamps.vsk",
                   "INSERT INTO Stamps (CID, Title, Condition) VALUES (1, 'Penny "
                   "Black', 'Mint')");
    auto* condition = Control<TCollectionRadioGroup>("Condition", "Condition");
    auto* cancellation = Control<TCollectionEdit>("Cancellation", "Cancellation");
    // The radio group is built here and not by the page builder, so its choices are added by hand.
    // Their order gives the indexes used below: 0 is Mint and 2 is Used.
    for (const char* choice : {"Mint", "Unused", "Used"}) condition->AddItem(choice);
    BindChange(*condition, "ConditionChange");

    // The two steps expect opposite states, so a handler that never ran could not satisfy both.
    condition->SetItemIndex(2);
    EXPECT_TRUE(cancellation->Enabled());
    condition->SetItemIndex(0);
    EXPECT_FALSE(cancellation->Enabled());
    // The message operand is evaluated only when the check fails, so front() is not called on an
    // empty list.
    EXPECT_TRUE(scripter.errors.empty()) << scripter.errors.front();
}

TEST_F(SampleTemplatesTest, TheTradingCardsChangeHandlerGivesOnlyAGradedCardAGrade) {
    OpenCollection("trading_cards.vsk",
                   "INSERT INTO TradingCards (CID, Player, Graded) VALUES (1, 'Mantle', False)");
    auto* graded = Control<TCollectionCheckbox>("Graded", "Graded");
    auto* grade = Control<TCollectionUpDown>("Grade", "Grade");
    BindChange(*graded, "GradedChange");

    // The record starts with Graded False, so ticking the box is a real change. Unticking it must
    // then disable the grade again.
    graded->SetChecked(true);
    EXPECT_TRUE(grade->Enabled());
    graded->SetChecked(false);
    EXPECT_FALSE(grade->Enabled());
    EXPECT_TRUE(scripter.errors.empty()) << scripter.errors.front();
}

TEST_F(SampleTemplatesTest, TheDefaultPreviewShowsTheCurrentRecord) {
    // The expected texts are fragments, so the page layout around them may change. The note in the
    // stamps record contains markup characters to show that field text is escaped: <1a> & must
    // appear as &lt;1a&gt; &amp;.
    const struct {
        const char* fileName;
        const char* insert;
        std::vector<std::string> shown;
    } cases[] = {
        {"stamps.vsk",
         "INSERT INTO Stamps (CID, Title, Country, Year, Notes) VALUES (1, 'Penny Black', 'Great "
         "Britain', 1840, 'Plate <1a> & margins')",
         {"<h2>Penny Black</h2>", "<td>Great Britain</td>", "<td>1840</td>",
          "Plate &lt;1a&gt; &amp; margins", "dbimageresize:Picture,240,240,-1"}},
        {"trading_cards.vsk",
         "INSERT INTO TradingCards (CID, Player, Sport, CardYear) VALUES (1, 'Mickey Mantle', "
         "'Baseball', 1952)",
         {"<h2>Mickey Mantle</h2>", "<td>Baseball</td>", "<td>1952</td>",
          "dbimageresize:Front,240,240,-1"}},
    };
    // Report scripts walk datasets through the database components' bindings.
    struct TDatabaseBindings {
        // Ties the registration to a scope, so the bindings are removed even if an exception
        // leaves the test early. It is declared outside the loop because both passes run report
        // scripts.
        TDatabaseBindings() { sql::RegisterDatabaseScriptBindings(); }
        ~TDatabaseBindings() { sql::UnregisterDatabaseScriptBindings(); }
    } bindings;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.fileName);
        OpenCollection(c.fileName, c.insert);
        // The database is kept between passes, so by the second one it holds two default previews.
        // The CID condition selects the one that belongs to the collection just created.
        auto report = MakeQuery(
            "SELECT Report, ScriptLanguage FROM reports WHERE DefaultPreview "
            "= True AND CID = " +
            std::to_string(cid));
        report->Open();
        // The main window as the report sees it: its item table "tbl" on the current record.
        platform::TComponent window(nullptr);
        // A second table component over the same item table, separate from the fixture's own. The
        // report script finds it by the name tbl through the window object that is added to the
        // script below.
        auto* tbl = new sql::TOSTRELTable(&window);
        tbl->SetName("tbl");
        tbl->SetDatabaseName("Koralind");
        tbl->SetTableName(tableName);
        tbl->Open();
        platform::TComponent panel(nullptr);
        panel.SetName("Panel1");
        script::TQXScriptPageProducer producer(&panel);
        producer.SetLanguage(report->FieldByName("ScriptLanguage").AsString());
        std::vector<std::string> errors;
        // Collects the script's own error descriptions, so that a failed run reports them together
        // with the page it produced.
        producer.Scripter().OnError = [&errors](platform::TObject*, const script::ExcepInfo& info,
                                                std::int32_t, std::int32_t, bool& handled) {
            errors.push_back(info.bstrDescription);
            handled = false;
        };
        producer.Scripter().AddObjectToScript(&window, "Koralind", false);
        const std::string page =
            producer.ContentFromString(report->FieldByName("Report").AsString());
        for (const std::string& text : c.shown) EXPECT_THAT(page, HasSubstr(text));
        EXPECT_TRUE(errors.empty()) << errors.front() << "\n" << page;
        report->Close();
        // Detach first, then destroy: the data source must not be left pointing at a deleted table
        // when the next pass opens another collection.
        source.SetDataSet(nullptr);
        table.reset();
    }
}

}  // namespace
}  // namespace koralind::collection
