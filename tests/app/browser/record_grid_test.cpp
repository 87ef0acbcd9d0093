// The record grid in the running program: its columns from the collection's fields rows and back,
// the grid and tbl following each other, what a scroll of tbl shows, the group panel, the column
// chooser, a big collection read only where the grid shows it, and the grouped grid's picture.

#include "app/browser/record_grid.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QDialogButtonBox>
#include <QHeaderView>
#include <QPushButton>
#include <QSignalSpy>
#include <QStyle>
#include <QTableView>
#include <QToolButton>

#include "app/browser/browser_controller.h"
#include "app/browser/grid_column_chooser.h"
#include "app/browser/grid_group_panel.h"
#include "app/browser/table_records_reader.h"
#include "app/collections/collections_controller.h"
#include "app/preview/preview_controller.h"
#include "app/settings/options_form.h"
#include "app/shell/main_window.h"
#include "platform/db/field.h"
#include "sql/database.h"
#include "sql/session.h"
#include "sql/table.h"
#include "tests/app/support/program_fixture.h"
#include "tests/app/support/system_database.h"

namespace koralind::app::testing {
namespace {

// Counts the records a source reads.
class CountingSource : public IGridRecordSource {
public:
    explicit CountingSource(IGridRecordSource& source) : source_(source) {}
    void SetFields(const std::vector<std::string>& names) override { source_.SetFields(names); }
    int Count() override { return source_.Count(); }
    std::vector<TGridRecord> Read(int first, int count) override {
        std::vector<TGridRecord> records = source_.Read(first, count);
        recordsRead += static_cast<int>(records.size());
        return records;
    }
    void Invalidate() override { source_.Invalidate(); }
    int recordsRead = 0;

private:
    IGridRecordSource& source_;
};

class RecordGridTest : public ProgramTest {
protected:
    RecordGridTest() {
        Seed();
        Start();
        messages_.Messages.clear();
        cid_ = AddCollection("koralind-stamps", "World Stamps");
    }
    TRecordGrid& Grid() { return *Groups().Browser->Grid; }
    TRecordGridModel& Model() { return Grid().Model(); }
    sql::TOSTRELTable& Tbl() { return *Window().tbl; }
    void AddStamp(const std::string& title, const std::string& country, int year) {
        Exec("insert into Stamps (CID, Title, Country, Year) values (" + std::to_string(cid_) + ", '" + title +
             "', '" + country + "', " + std::to_string(year) + ")");
    }
    void AddStamps() {
        AddStamp("Penny Black", "United Kingdom", 1840);
        AddStamp("Inverted Jenny", "United States", 1918);
        AddStamp("Basel Dove", "Switzerland", 1845);
        AddStamp("Two Penny Blue", "United Kingdom", 1840);
        AddStamp("Hawaiian Missionary", "United States", 1851);
    }
    void SetPartial(bool partial) {
        Window().frmOptions->cbxPartialLoad->setChecked(partial);
        Groups().Browser->ApplyGridMode(partial);
    }
    void Open() { Groups().Collections->OpenCollection(*Groups().Collections->ItemOf(cid_)); }
    int ScrollBarExtent() {
        return Window().grdreport->style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, Window().grdreport);
    }
    int CurrentRow() { return Window().grdreport->selectionModel()->currentIndex().row(); }
    int ColumnOf(const char* field) {
        const std::vector<TGridColumn>& columns = Model().Columns();
        for (int column = 0; column < static_cast<int>(columns.size()); ++column) {
            if (columns[column].FieldName == field) return column;
        }
        ADD_FAILURE() << "no column " << field;
        return 0;
    }
    QString Text(int row, const char* field) { return Model().index(row, ColumnOf(field)).data().toString(); }
    // The user picks a row of the grid.
    void Click(int row) {
        Window().grdreport->selectionModel()->setCurrentIndex(
            Model().index(row, 0), QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
        QApplication::processEvents();
    }

    std::int32_t cid_ = -1;
};

TEST_F(RecordGridTest, ColumnsComeFromTheFieldsRowsAndGoBackThere) {
    AddStamps();
    SetPartial(false);
    Open();
    const std::vector<TGridColumn> expected = {{"Title", "Title", 200, -1, true},
                                               {"ItemId", "Item ID", 0, -1, false},
                                               {"Country", "Country", 110, 0, true},
                                               {"Year", "Year", 50, -1, true},
                                               {"FaceValue", "Face value", 80, -1, true},
                                               {"CatalogueValue", "Catalogue value", 80, -1, true}};
    ASSERT_EQ(Model().Columns().size(), expected.size());
    for (std::size_t i = 0; i < expected.size(); ++i) {
        TGridColumn shown = Model().Columns()[i];
        shown.Width = expected[i].Width;  // the grid widens them: below
        EXPECT_EQ(shown, expected[i]);
    }
    QHeaderView& header = *Window().grdreport->horizontalHeader();
    EXPECT_TRUE(header.isSectionHidden(ColumnOf("ItemId")));
    EXPECT_TRUE(header.isSectionHidden(ColumnOf("Country")));  // grouped: in the group panel
    // The shown columns are at least as wide as kept, and together fill the grid.
    int shownWidth = 0;
    for (const TGridColumn& column : expected) {
        if (header.isSectionHidden(ColumnOf(column.FieldName.c_str()))) continue;
        EXPECT_GE(header.sectionSize(ColumnOf(column.FieldName.c_str())), column.Width) << column.FieldName;
        shownWidth += header.sectionSize(ColumnOf(column.FieldName.c_str()));
    }
    EXPECT_GE(shownWidth, Window().grdreport->viewport()->width() - ScrollBarExtent());
    EXPECT_EQ(Model().rowCount(), 3 + 5);  // the three countries' group rows and their records
    const int faceValueWidth = header.sectionSize(ColumnOf("FaceValue"));
    const int catalogueValueWidth = header.sectionSize(ColumnOf("CatalogueValue"));

    // The user widens Title, hides Year, moves Face value to the front and ungroups Country.
    header.resizeSection(ColumnOf("Title"), 260);
    Grid().SetColumnShown(ColumnOf("Year"), false);
    Grid().StartHeaderDrag(ColumnOf("FaceValue"));
    Grid().DropHeaderOnColumn(ColumnOf("FaceValue"), ColumnOf("Title"));
    Grid().StartGroupDrag(ColumnOf("Country"));
    Grid().DropGroupOnHeader(ColumnOf("Country"));
    EXPECT_FALSE(Window().Loading);
    EXPECT_EQ(Model().rowCount(), 5);
    Groups().Browser->SaveGridColumns();
    EXPECT_FALSE(Window().Busy);
    EXPECT_EQ(Select("select fieldname,columnwidth,groupindex,columnindex from fields where cid=" +
                     std::to_string(cid_) + " and columnindex>-1 order by columnindex"),
              "FaceValue|" + std::to_string(faceValueWidth) + "|-1|0\nTitle|260|-1|1\nItemId|0|-1|2\n"
              "Country|110|-1|3\nYear|0|-1|4\nCatalogueValue|" + std::to_string(catalogueValueWidth) +
              "|-1|5\n");

    // Opening again lays the grid out as it was left.
    Groups().Collections->CloseCollection();
    Open();
    EXPECT_EQ(Model().Columns()[0].FieldName, "FaceValue");
    EXPECT_GE(header.sectionSize(ColumnOf("Title")), 260);
    EXPECT_TRUE(header.isSectionHidden(ColumnOf("Year")));
    EXPECT_FALSE(Model().Grouping());
    EXPECT_EQ(Model().rowCount(), 5);
}

// Opened in a small window, then enlarged: the columns take the room, none is cut.
TEST_F(RecordGridTest, TheColumnsFillAWiderGrid) {
    AddStamp("Stamp with a title that takes room", "France", 1900);
    Exec("update Stamps set CatalogueValue=1000000");
    Window().resize(700, 500);
    QApplication::processEvents();
    Open();
    QHeaderView& header = *Window().grdreport->horizontalHeader();
    const QFontMetrics font(Window().grdreport->font());
    const QString value = Text(CurrentRow(), "CatalogueValue");
    EXPECT_GT(header.sectionSize(ColumnOf("CatalogueValue")), font.horizontalAdvance(value));
    EXPECT_GT(header.sectionSize(ColumnOf("CatalogueValue")),
              QFontMetrics(header.font()).horizontalAdvance(QStringLiteral("Catalogue value")));
    const int before = header.sectionSize(ColumnOf("Title"));
    Window().resize(1400, 800);
    QApplication::processEvents();
    int shown = 0;
    for (int column = 0; column < header.count(); ++column) {
        if (!header.isSectionHidden(column)) shown += header.sectionSize(column);
    }
    // Beside a vertical scroll bar's room, so that none is needed across.
    EXPECT_LE(shown, Window().grdreport->viewport()->width());
    EXPECT_GE(shown, Window().grdreport->viewport()->width() - ScrollBarExtent());
    EXPECT_GT(header.sectionSize(ColumnOf("Title")), before);
}

TEST_F(RecordGridTest, TheGridAndTblFollowEachOther) {
    AddStamps();
    SetPartial(true);
    Open();
    ASSERT_EQ(Model().rowCount(), 5);
    EXPECT_EQ(CurrentRow(), 0);
    Tbl().Next();
    EXPECT_EQ(CurrentRow(), 1);

    Click(3);
    EXPECT_EQ(Tbl().RecNo(), 4);
    EXPECT_EQ(Tbl().FieldByName("Title").AsString(), Text(3, "Title").toStdString());
    EXPECT_EQ(Window().StatusText(3), "5 records in current filter");

    // While the window moves tbl itself, a pick does not move it and the row goes back.
    Window().Loading = true;
    Click(0);
    Window().Loading = false;
    EXPECT_EQ(Tbl().RecNo(), 4);
    EXPECT_EQ(CurrentRow(), 3);

    // A posted change shows in its row.
    Tbl().Edit();
    Tbl().FieldByName("Title").SetAsString("Renamed");
    Tbl().Post();
    EXPECT_EQ(Text(3, "Title"), "Renamed");

    // A new filter, an appended record and a deleted one change the rows.
    Tbl().SetFilter("cid=" + std::to_string(cid_) + " and Year<1900");
    EXPECT_EQ(Model().rowCount(), 4);
    EXPECT_EQ(Window().StatusText(3), "4 records in current filter");
    Tbl().Append();
    Tbl().FieldByName("CID").SetAsInteger(cid_);
    Tbl().FieldByName("Title").SetAsString("Mauritius Post Office");
    Tbl().FieldByName("Year").SetAsInteger(1847);
    Tbl().Post();
    EXPECT_EQ(Model().rowCount(), 5);
    EXPECT_EQ(Text(CurrentRow(), "Title"), "Mauritius Post Office");
    Tbl().First();
    Tbl().Delete();
    EXPECT_EQ(Model().rowCount(), 4);
    EXPECT_EQ(CurrentRow(), 0);
    EXPECT_EQ(Text(0, "Title"), QString::fromStdString(Tbl().FieldByName("Title").AsString()));
}

TEST_F(RecordGridTest, AScrollShowsTheCountTheFavouriteAndMarksThePreview) {
    AddStamps();
    Exec("update Stamps set kvFavorites=True where Title='Inverted Jenny'");
    SetPartial(true);
    Open();
    QToolButton& favourite = *Groups().Browser->btnFavorites;
    Groups().Preview->PreviewHTML.clear();
    Window().SetStatusText(3, "");
    Groups().Browser->NextRecord();
    EXPECT_EQ(Tbl().FieldByName("Title").AsString(), "Inverted Jenny");
    EXPECT_TRUE(favourite.isChecked());
    // The Preview page shows, so the scroll rendered the preview, which is clean again.
    EXPECT_FALSE(Groups().Preview->PreviewHTML.empty());
    EXPECT_FALSE(Window().PreviewDirty);
    EXPECT_EQ(Window().StatusText(3), "5 records in current filter");
    EXPECT_EQ(CurrentRow(), 1);
    Window().ActionList1->Find("actNextRecord")->trigger();
    EXPECT_FALSE(favourite.isChecked());
    Groups().Browser->PriorRecord();
    EXPECT_TRUE(favourite.isChecked());

    // While Busy or Loading a scroll changes none of it; the preview is only marked stale, to
    // be rendered once the flag is down.
    for (bool* guard : {&Window().Busy, &Window().Loading}) {
        *guard = true;
        Window().PreviewDirty = false;
        Window().SetStatusText(3, "");
        Groups().Browser->NextRecord();
        *guard = false;
        EXPECT_TRUE(Window().PreviewDirty);
        EXPECT_EQ(Window().StatusText(3), "");
        EXPECT_TRUE(favourite.isChecked());
    }
}

TEST_F(RecordGridTest, TheGroupPanelAndTheColumnChooserFollowTheirButtons) {
    SetPartial(false);
    Open();
    QAction& groupPanel = *Groups().Browser->actGroupPanel;
    groupPanel.trigger();
    EXPECT_TRUE(Window().GroupPanelSlot->isVisibleTo(&Window()));
    EXPECT_TRUE(Window().frmOptions->GroupVisible->isChecked());
    groupPanel.trigger();
    EXPECT_FALSE(Window().GroupPanelSlot->isVisibleTo(&Window()));
    EXPECT_FALSE(Window().frmOptions->GroupVisible->isChecked());

    QToolButton& customize = Grid().CustomizeButton();
    TGridColumnChooser& chooser = Grid().ColumnChooser();
    customize.click();
    ASSERT_TRUE(chooser.isVisible());
    ASSERT_EQ(chooser.ColumnCount(), 6);
    EXPECT_FALSE(chooser.Shown(ColumnOf("ItemId")));
    chooser.SetShown(ColumnOf("Year"), false);
    EXPECT_TRUE(Window().grdreport->horizontalHeader()->isSectionHidden(ColumnOf("Year")));
    chooser.SetShown(ColumnOf("ItemId"), true);
    EXPECT_FALSE(Window().grdreport->horizontalHeader()->isSectionHidden(ColumnOf("ItemId")));
    customize.click();
    EXPECT_FALSE(chooser.isVisible());
    customize.click();
    Window().Loading = true;
    chooser.close();
    EXPECT_FALSE(customize.isChecked());
    EXPECT_FALSE(Window().Loading);
    // Its own Close button (a tool window has no close box on every desktop).
    customize.click();
    ASSERT_TRUE(chooser.isVisible());
    auto* close = chooser.findChild<QDialogButtonBox*>()->button(QDialogButtonBox::Close);
    ASSERT_NE(close, nullptr);
    test::SaveScreenshot(chooser, "grid_columns");
    close->click();
    EXPECT_FALSE(chooser.isVisible());
    EXPECT_FALSE(customize.isChecked());
}

TEST_F(RecordGridTest, StandardGridModeGivesUpGroupingAndSorting) {
    AddStamps();
    SetPartial(true);
    Open();
    EXPECT_FALSE(Model().Grouping());
    EXPECT_FALSE(Window().grdreport->isSortingEnabled());
    // Country, grouped in fields, shows as a column.
    EXPECT_FALSE(Window().grdreport->horizontalHeader()->isSectionHidden(ColumnOf("Country")));
    EXPECT_EQ(Model().rowCount(), 5);
    Grid().StartHeaderDrag(ColumnOf("Year"));
    EXPECT_TRUE(Window().Loading);
    Grid().DropOnGroupPanel(ColumnOf("Year"), 0, false);
    EXPECT_FALSE(Window().Loading);
    EXPECT_FALSE(Model().Grouping());
    EXPECT_EQ(Model().rowCount(), 5);
    // The group indexes stay as the collection keeps them.
    EXPECT_EQ(Model().Columns()[ColumnOf("Country")].GroupIndex, 0);
    EXPECT_EQ(Model().Columns()[ColumnOf("Year")].GroupIndex, -1);
}

// A collection bigger than many pages: opening it, showing the grid and going to the last record
// read a few blocks of records, not the collection.
TEST_F(RecordGridTest, ABigCollectionIsReadOnlyWhereTheGridShowsIt) {
    AddStamp("Stamp", "France", 1900);
    for (int doubling = 0; doubling < 12; ++doubling) {
        Exec("insert into Stamps (CID, Title, Country, Year) select CID, Title, Country, Year+1 from Stamps");
    }
    SetPartial(true);
    Open();
    TTableRecordSource table(Tbl());
    CountingSource counting(table);
    Grid().SetSource(&counting);
    ASSERT_EQ(Model().rowCount(), 4096);
    Window().resize(900, 700);
    Window().grab();
    EXPECT_GT(counting.recordsRead, 0);
    EXPECT_LE(counting.recordsRead, 2 * TRecordGridModel::kBlockRows);
    Tbl().Last();
    EXPECT_EQ(CurrentRow(), 4095);
    Window().grab();
    EXPECT_LE(counting.recordsRead, 4 * TRecordGridModel::kBlockRows);
    EXPECT_EQ(Text(4095, "Title").toStdString(), Tbl().FieldByName("Title").AsString());
    Groups().Collections->CloseCollection();
}

// Reading every record of a collection above the threshold: the grid shows the records by
// position at once, and the records read by the reader's own session on the item table, in its
// order and filter, replace them with the same rows and groups the window's own load gives,
// keeping the current record selected.
TEST_F(RecordGridTest, ALargeCollectionIsReadAllOffTheWindowsThread) {
    AddStamps();
    for (int doubling = 0; doubling < 4; ++doubling) {
        Exec("insert into Stamps (CID, Title, Country, Year) select CID, Title, Country, Year+1 from Stamps");
    }
    SetPartial(false);
    Model().SetBackgroundLoadThreshold(8);
    QSignalSpy loaded(&Model(), &TRecordGridModel::Loaded);
    Open();
    ASSERT_TRUE(Model().Loading());
    EXPECT_EQ(Model().rowCount(), 80);
    EXPECT_EQ(Text(0, "Title").toStdString(), Tbl().FieldByName("Title").AsString());
    ASSERT_TRUE(loaded.wait(120'000));
    EXPECT_EQ(CurrentRow(), Model().RowOfPosition(Tbl().RecNo() - 1));
    std::vector<QString> elsewhere;
    for (int row = 0; row < Model().rowCount(); ++row) elsewhere.push_back(Text(row, "Title") + Text(row, "Year"));

    Model().SetBackgroundLoadThreshold(TRecordGridModel::kBackgroundLoadRecords);
    Model().Reload();
    ASSERT_FALSE(Model().Loading());
    std::vector<QString> here;
    for (int row = 0; row < Model().rowCount(); ++row) here.push_back(Text(row, "Title") + Text(row, "Year"));
    EXPECT_EQ(Model().rowCount(), 80 + 3);  // three countries
    EXPECT_EQ(elsewhere, here);
    Groups().Collections->CloseCollection();
}

// A reader thread's session works as the window's does: in its language and sort order, and
// with its result tables in the program's temp folder rather than the working folder.
TEST_F(RecordGridTest, AReadersWalkCarriesTheWindowsSessionSettings) {
    AddStamp("Stamp", "France", 1900);
    Open();
    sql::TOSTRELSession& window = *Tbl().Database()->Session();
    const std::string privateDir = window.PrivateDir();
    window.SetPrivateDir(::testing::TempDir());
    const TTableWalk walk = TableWalkOf(Tbl());
    window.SetPrivateDir(privateDir);
    EXPECT_EQ(walk.PrivateDir, ::testing::TempDir());
    EXPECT_EQ(walk.LanguageID, window.LanguageID());
    EXPECT_EQ(walk.SortID, window.SortID());
    EXPECT_EQ(walk.TableName, Tbl().TableName());
    EXPECT_EQ(walk.Filter, Tbl().Filter());
    Groups().Collections->CloseCollection();
}

// Readers sharing the records by position give them all, in the table's order and filter, as
// one reader does.
TEST_F(RecordGridTest, ReadersSharingTheRecordsGiveThemInOrder) {
    AddStamps();
    for (int doubling = 0; doubling < 4; ++doubling) {
        Exec("insert into Stamps (CID, Title, Country, Year) select CID, Title, Country, Year+1 from Stamps");
    }
    AddStamp("Other collection", "France", 1900);
    Exec("update Stamps set CID = CID + 1 where Title = 'Other collection'");
    SetPartial(true);
    Open();
    TTableRecordsPlan plan{TableWalkOf(Tbl()), {"Title", "Year"}};
    const std::atomic<bool> running{false};
    const std::vector<TGridRecord> alone = ReadTableRecords(plan, running);
    ASSERT_EQ(alone.size(), 80U);
    EXPECT_EQ(alone.front().Texts[0].toStdString(), Tbl().FieldByName("Title").AsString());
    plan.Readers = 3;
    plan.RecordsPerReader = 10;
    const std::vector<TGridRecord> shared = ReadTableRecords(plan, running);
    ASSERT_EQ(shared.size(), alone.size());
    for (std::size_t i = 0; i < alone.size(); ++i) {
        EXPECT_EQ(shared[i].ItemId, alone[i].ItemId);
        EXPECT_EQ(shared[i].Texts, alone[i].Texts);
    }
    Groups().Collections->CloseCollection();
}

// Rows far from tbl's own buffers come through the grid's second cursor on the item table, which
// must not keep the table open once tbl is closed (as the backup and the table repair close it).
TEST_F(RecordGridTest, TheGridLetsGoOfTheItemTableWhenTblCloses) {
    AddStamp("Stamp", "France", 1900);
    for (int doubling = 0; doubling < 8; ++doubling) {
        Exec("insert into Stamps (CID, Title, Country, Year) select CID, Title, Country, Year+1 from Stamps");
    }
    SetPartial(true);
    Open();
    ASSERT_EQ(Model().rowCount(), 256);
    Window().grdreport->scrollTo(Model().index(200, 0));
    Window().grab();
    EXPECT_EQ(Text(200, "Year"), "1903");  // each doubling added one year: 200 has three bits set
    Window().tbl->Close();
    Window().ftbl->Close();
    EXPECT_NO_THROW(Exec("drop table Stamps"));
}

TEST_F(RecordGridTest, TheCurrentRecordShowsUnderItsGroupRow) {
    AddStamps();
    for (int n = 1; n <= 60; ++n)
        AddStamp("Liberty " + std::to_string(n), "United States", 1900 + n);
    SetPartial(false);
    Open();
    ASSERT_TRUE(Model().Grouping());
    QTableView& view = *Window().grdreport;
    view.scrollToBottom();
    // Penny Black leads the United Kingdom's group; the grid scrolls up to it.
    Tbl().First();
    const int row = CurrentRow();
    ASSERT_EQ(Text(row, "Title"), "Penny Black");
    ASSERT_TRUE(Model().IsGroupRow(row - 1));
    EXPECT_GE(view.rowViewportPosition(row - 1), 0) << "its group row is scrolled out of sight";
    EXPECT_GE(view.rowViewportPosition(row), 0);

    // A record further down its group scrolls into sight as before, its group row may go.
    view.scrollToTop();
    Tbl().Last();
    const int last = CurrentRow();
    EXPECT_FALSE(Model().IsGroupRow(last - 1));
    EXPECT_LE(view.rowViewportPosition(last) + view.rowHeight(last), view.viewport()->height());
    EXPECT_GE(view.rowViewportPosition(last), 0);
}

TEST_F(RecordGridTest, GroupedGridPicture) {
    AddStamps();
    AddStamp("Bulls Eye", "Brazil", 1843);
    AddStamp("Zurich 4", "Switzerland", 1843);
    SetPartial(false);
    Groups().Browser->ShowGroupPanel(true);
    Open();
    ASSERT_TRUE(Model().Grouping());
    // Group by Year under Country, as a header dropped behind Country on the panel does.
    Grid().StartHeaderDrag(ColumnOf("Year"));
    Grid().DropOnGroupPanel(ColumnOf("Year"), 1, false);
    EXPECT_FALSE(Window().Loading);
    EXPECT_EQ(Model().Columns()[ColumnOf("Year")].GroupIndex, 1);
    // Brazil, Switzerland, United Kingdom and United States, six years under them, seven stamps.
    ASSERT_EQ(Model().rowCount(), 4 + 6 + 7);
    Model().ToggleGroup(0);  // Brazil collapses
    ASSERT_EQ(Model().rowCount(), 4 + 5 + 6);
    EXPECT_TRUE(Model().index(1, 0).data(TRecordGridModel::GroupRowRole).toBool());  // Switzerland
    EXPECT_TRUE(Grid().GroupPanel().HintText().isEmpty());
    // Face value goes first: a group row's caption still starts at the row's first column.
    Grid().StartHeaderDrag(ColumnOf("FaceValue"));
    Grid().DropHeaderOnColumn(ColumnOf("FaceValue"), ColumnOf("Title"));
    Window().resize(1000, 900);
    test::SaveScreenshot(*Window().grdreport->parentWidget(), "record_grid_grouped");
    test::SaveScreenshot(Window(), "record_grid_window");
}

}  // namespace
}  // namespace koralind::app::testing
