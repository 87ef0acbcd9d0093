// Renders the tab strip, a page control, the picture control with its button bar, a column list
// and a check list offscreen into PNG files under the build tree, for a person to look at.

#include <QDir>
#include <QEnterEvent>
#include <QLabel>
#include <QLinearGradient>
#include <QPainter>
#include <QTreeWidget>
#include <QVBoxLayout>
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "collection/controls/lists/db_check_listbox.h"
#include "collection/controls/lists/db_five_column_list.h"
#include "collection/controls/picture/db_image_aspect.h"
#include "collection/controls/tabs/gs_custom_pages.h"
#include "tests/collection/support/database_fixture.h"

namespace koralind::collection {
namespace {

// Each test builds its controls with sample data, brings them into the state worth seeing and
// hands the widget to Save, which renders it into an image and writes that to disk. A test fails
// when no file results; the pixels are not compared with anything. The data-bound controls get
// their rows from tables created in the test, and the lists find theirs by collection, list name
// and item, so those values must agree between the inserts and the setters.
class ScreenshotsTest : public testing::DatabaseTest {
protected:
    // Renders widget and saves it as name.png; false when nothing was written.
    static bool Save(QWidget& widget, const std::string& name) {
        // Creates missing parent folders too and succeeds when the folder is already there.
        QDir().mkpath(QStringLiteral(KORALIND_SCREENSHOT_DIR));
        QImage image(widget.size(), QImage::Format_ARGB32);
        // A new QImage holds undefined pixels, so anything the widget does not paint would
        // otherwise come out as noise.
        image.fill(Qt::white);
        widget.render(&image);
        const QString path = QStringLiteral(KORALIND_SCREENSHOT_DIR "/") + QString::fromStdString(name) + ".png";
        return image.save(path) && QFileInfo(path).size() > 0;
    }
};

TEST_F(ScreenshotsTest, TabStripAndPageControl) {
    QWidget form;
    form.resize(460, 200);
    auto* layout = new QVBoxLayout(&form);
    // Made with new and given the form as Qt parent, so the form deletes the strip, the pages and
    // the layout.
    auto* tabs = new TGSTabs(nullptr, &form);
    tabs->setFixedHeight(tabs->TabHeight() + 4);
    // The last caption is there to show how the strip draws a text it has no room for.
    for (const char* caption : {"&General", "Notes", "Pictures", "A caption too long to fit whole"}) {
        tabs->Tabs().Add(caption);
    }
    tabs->SetTabIndex(1);
    auto* pages = new TGSPages(nullptr, &form);
    pages->SetOrientation(TGSTabOrientation::toTop);
    for (const char* caption : {"Stamp", "Issue", "Condition"}) {
        auto* page = new TGSPage(pages);
        page->SetText(caption);
        page->SetPages(pages);
        // Controls on a page are children of its Content widget, not of the page itself.
        auto* label = new QLabel(QStringLiteral("Page ") + QString::fromLatin1(caption), page->Content());
        label->move(10, 10);
    }
    pages->SetActivePageIndex(1);
    layout->addWidget(tabs);
    layout->addWidget(pages, 1);
    form.show();
    EXPECT_TRUE(Save(form, "tab_strip"));
}

TEST_F(ScreenshotsTest, PictureControlWithItsButtonBar) {
    Exec("CREATE TABLE items (itemid AUTOINC, picture BLOB(0,5), PRIMARY KEY (itemid))");
    Exec("INSERT INTO items (itemid) VALUES (1)");
    auto table = OpenTable("items");
    platform::db::TDataSource source(nullptr);
    source.SetDataSet(table.get());
    TDBImageAspect picture(nullptr);
    picture.resize(260, 200);
    picture.SetCenter(true);
    picture.SetDataSource(&source);
    picture.SetDataField("picture");
    QImage stamp(400, 240, QImage::Format_RGB32);
    QPainter painter(&stamp);
    QLinearGradient gradient(0, 0, 400, 240);
    gradient.setColorAt(0, QColor(30, 80, 160));
    gradient.setColorAt(1, QColor(220, 120, 40));
    painter.fillRect(stamp.rect(), gradient);
    painter.setPen(Qt::white);
    painter.setFont(QFont(QStringLiteral("Sans"), 28));
    painter.drawText(stamp.rect(), Qt::AlignCenter, QStringLiteral("Penny Black"));
    // Ends painting before the image is handed on, so the control does not share pixels with an
    // active painter.
    painter.end();
    // The record is put into the edit state by hand, and the Cancel at the end drops the change,
    // so nothing is stored.
    table->Edit();
    picture.SetPicture(stamp);
    picture.show();
    // The button bar appears only once the pointer enters, so the event is sent by hand before the
    // picture is taken.
    QEnterEvent enter(QPointF(5, 5), QPointF(5, 5), QPointF(5, 5));
    QApplication::sendEvent(&picture, &enter);
    EXPECT_TRUE(Save(picture, "picture_control"));
    table->Cancel();
    picture.SetDataSource(nullptr);
}

TEST_F(ScreenshotsTest, ColumnListAndCheckList) {
    Exec("CREATE TABLE listdata (CID INTEGER, FldName CHARACTER(40), ItemID INTEGER, "
         "Column1 CHARACTER(60), Column2 CHARACTER(60), Column3 CHARACTER(60), "
         "Column4 CHARACTER(60), Column5 CHARACTER(60), imageindex INTEGER)");
    Exec("CREATE TABLE picklistchoices (CID INTEGER, LID CHARACTER(40), Item CHARACTER(60))");
    Exec("CREATE TABLE items (itemid AUTOINC, cid INTEGER, PRIMARY KEY (itemid))");
    // The first automatic number is 1, which is the ItemID used in the listdata rows below; the
    // cid of 5 matches their CID.
    Exec("INSERT INTO items (cid) VALUES (5)");
    Exec("INSERT INTO listdata VALUES (5, 'Issues', 1, 'Mauritius', '1847', '2d blue', '', '', 0)");
    Exec("INSERT INTO listdata VALUES (5, 'Issues', 1, 'Sweden', '1855', '3 skilling', '', '', 0)");
    Exec("INSERT INTO listdata VALUES (5, 'Issues', 1, 'British Guiana', '1856', '1c magenta', '', '', 0)");
    // Five choices are offered. The two listdata rows that follow name the ones this item has, so
    // Used and Perforated should appear ticked.
    for (const char* item : {"Mint", "Used", "Hinged", "Perforated", "Watermarked"}) {
        Exec(std::string("INSERT INTO picklistchoices VALUES (5, 'Condition', '") + item + "')");
    }
    Exec("INSERT INTO listdata (CID, FldName, ItemID, Column1) VALUES (5, 'Condition', 1, 'Used')");
    Exec("INSERT INTO listdata (CID, FldName, ItemID, Column1) VALUES (5, 'Condition', 1, 'Perforated')");
    auto table = OpenTable("items");
    platform::db::TDataSource source(nullptr);
    source.SetDataSet(table.get());

    TdbFiveColumnList list(nullptr);
    // The name of the control is the FldName its rows are stored under; another name would leave
    // the list empty.
    list.SetName("Issues");
    list.SetConnection(database_);
    // Three titles for Column1 to Column3, the only ones the rows above fill.
    list.SetColumns({"Country", "Year", "Value"});
    list.resize(320, 160);
    list.SetDataSource(&source);
    list.SetDataField("itemid");
    list.show();
    EXPECT_TRUE(Save(list, "column_list"));

    TdbCheckListbox checks(nullptr);
    checks.SetName("Condition");
    checks.SetConnection(database_);
    checks.resize(200, 130);
    checks.SetDataSource(&source);
    checks.SetDataField("itemid");
    checks.SetListName("Condition");
    // Called once connection, data link and list name are all set, since the choices and the ticks
    // depend on them.
    checks.LoadChecks();
    checks.show();
    EXPECT_TRUE(Save(checks, "check_list"));
    // Both controls let go of the source while it and the table still exist.
    list.SetDataSource(nullptr);
    checks.SetDataSource(nullptr);
}

}  // namespace
}  // namespace koralind::collection
