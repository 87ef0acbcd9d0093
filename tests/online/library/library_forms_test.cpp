/*
 * Drives the download forms, the picture window and the online hub as real widgets against the
 * fake service. Tests start the service, write catalogues that contain its address, then load a
 * form, click or select in it, and check both the widgets and the requests that were made. Request
 * counts show what is cached, the message recorder shows what the user was told, and the last test
 * renders the windows into image files.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPainter>
#include <QPlainTextEdit>
#include <QPushButton>

#include "collection/controls/tabs/gs_custom_pages.h"
#include "online/library/download_form.h"
#include "online/library/online_hub.h"
#include "online/library/preview_image_form.h"
#include "online/library/web_image.h"
#include "online/protocol/online_error.h"
#include "tests/online/library/library_fixture.h"
#include "tests/online/support/png_bytes.h"

namespace koralind::online {
namespace {

using ::testing::HasSubstr;

// The fixed size of 160 by 100 is what the tests later expect of a displayed preview. The painter
// must end before the image is encoded, since it is still drawing on it until then.
QByteArray Png(const QColor& from, const QColor& to) {
    QImage picture(160, 100, QImage::Format_RGB32);
    QPainter painter(&picture);
    QLinearGradient gradient(0, 0, 160, 100);
    gradient.setColorAt(0, from);
    gradient.setColorAt(1, to);
    painter.fillRect(picture.rect(), gradient);
    painter.setPen(Qt::white);
    painter.drawText(picture.rect(), Qt::AlignCenter, QStringLiteral("Penny Black"));
    painter.end();
    return testing::PngBytes(picture);
}

// Renders the window into <name>.png; every button and label shows its whole caption.
bool Save(QWidget& widget, const QString& name) {
    // Child sizes are settled only once the window is shown and its events are processed, so the
    // width checks below depend on this.
    widget.show();
    QCoreApplication::processEvents();  // lets the scroll box lay out its scroll bars
    for (const QWidget* child : widget.findChildren<QWidget*>()) {
        if (qobject_cast<const QAbstractButton*>(child) || qobject_cast<const QLabel*>(child)) {
            // Hidden children, such as those on an inactive page, may not have been laid out yet,
            // so they are skipped. TWebImage is exempt because it holds a picture and its width
            // says nothing about a caption.
            if (child->isVisible() && !qobject_cast<const TWebImage*>(child)) {
                // A widget narrower than its size hint would cut off its text. A failed check is
                // recorded but rendering continues, so the picture is still written.
                EXPECT_LE(child->sizeHint().width(), child->width())
                    << name.toStdString() << ": " << child->objectName().toStdString();
            }
        }
    }
    // A new QImage has undefined pixels, so it is filled before the window is drawn over it.
    QImage image(widget.size(), QImage::Format_ARGB32);
    image.fill(Qt::white);
    widget.render(&image);
    return image.save(QStringLiteral(KORALIND_SCREENSHOT_DIR "/") + name + ".png");
}

class LibraryFormsTest : public testing::LibraryTest {
protected:
    LibraryFormsTest() {
        // QImage::save does not create folders, so the target has to exist before the first
        // rendering.
        QDir().mkpath(QStringLiteral(KORALIND_SCREENSHOT_DIR));
        WriteServiceFile("previews/stamps.png", Png(QColor(30, 80, 160), QColor(220, 120, 40)));
        WriteServiceFile("previews/coins.png", Png(QColor(40, 140, 60), QColor(230, 210, 90)));
        // The service delivers these bytes like any file, but they do not decode as an image,
        // which gives the failure case for previews.
        WriteServiceFile("previews/broken.png", "no picture");
    }
    // Call this after StartService(): the entries embed Url() addresses, which need the running
    // service's port.
    void WriteCatalogues() {
        // These attributes are shared by the first entry of all three catalogues. Files holds two
        // addresses separated by a comma, which the form lists as two rows.
        const std::string entries =
            " Files='" + Url("files/stamps.vsk") + "," + Url("files/stamps.sam") +
            "' PreviewImage='" + Url("previews/stamps.png") +
            "' Description='Stamps of the world, with issue dates, plate numbers and condition.' "
            "Author='Ann Collector' Email='ann@example.org' Weblink='example.org/ann' Note='Enjoy'";
        const std::string second = " PreviewImage='" + Url("previews/coins.png") + "'";
        const std::string third = " PreviewImage='" + Url("previews/broken.png") + "'";
        // The file name joins the query type and the template id, so the request with querytype 8
        // and tid "stamps" is answered from 8-stamps.xml. Reports use 7 and add-ins 9.
        WriteServiceFile(
            "client/client_link/8-stamps.xml",
            QByteArray::fromStdString(
                "<XML><SearchResults><Vesks><Vesk LongName='Stamps of the World'" + entries +
                "/><Vesk LongName='Coins'" + second + "/><Vesk LongName='Banknotes'" + third +
                "/></Vesks></SearchResults></XML>"));
        WriteServiceFile(
            "client/client_link/7-stamps.xml",
            QByteArray::fromStdString(
                "<XML><SearchResults><Reports><Report Title='Plate Report'" + entries +
                "/><Report Title='Country Summary'/></Reports></SearchResults></XML>"));
        WriteServiceFile("client/client_link/9-stamps.xml",
                         QByteArray::fromStdString(
                             "<XML><SearchResults><AddIns><AddIn Title='Catalogue Number Checker'" +
                             entries + "/></AddIns></SearchResults></XML>"));
    }
};

// Besides collecting the texts, this checks that each row starts unchecked, so nothing is selected
// for download before the user asks.
std::vector<std::string> Titles(const QListWidget& list) {
    std::vector<std::string> titles;
    for (int row = 0; row < list.count(); ++row) {
        titles.push_back(list.item(row)->text().toStdString());
        EXPECT_EQ(list.item(row)->checkState(), Qt::Unchecked);
    }
    return titles;
}

TEST_F(LibraryFormsTest, EachFormListsItsCatalogueForTheOpenTemplate) {
    StartService();
    WriteCatalogues();
    struct TCase {
        TLibraryKind kind;
        const char* listName;
        const char* caption;
        std::vector<std::string> titles;
    };
    const std::vector<TCase> cases = {
        {TLibraryKind::Templates,
         "lstTemplates",
         "Download Templates",
         {"Stamps of the World", "Coins", "Banknotes"}},
        {TLibraryKind::Reports,
         "lstReports",
         "Download Reports",
         {"Plate Report", "Country Summary"}},
        {TLibraryKind::AddIns, "lstAddIns", "Download AddIns", {"Catalogue Number Checker"}},
    };
    // A new form per case means nothing remembered by one form can serve the next, which the
    // request counts below rely on.
    for (const TCase& c : cases) {
        TDownloadForm form(c.kind, settings_, Host(), nullptr);
        form.LoadCatalogue();
        EXPECT_EQ(form.windowTitle().toStdString(), c.caption);
        EXPECT_EQ(form.lstEntries->objectName().toStdString(), c.listName);
        EXPECT_EQ(Titles(*form.lstEntries), c.titles);
        EXPECT_EQ(form.size(), QSize(586, 413));
    }
    // This stops the service, so it must follow the last form that needs it.
    const std::vector<QJsonObject> requests = HttpRequests();
    std::vector<std::string> queries;
    for (const QJsonObject& request : requests) {
        // The version checks appear in the same request log, so other paths are skipped before the
        // queries are compared in order.
        if (request.value("path").toString() != "/client/client_link.asp") continue;
        const QJsonObject query = request.value("query").toObject();
        queries.push_back(query.value("tid").toString().toStdString() + "/" +
                          query.value("querytype").toString().toStdString());
    }
    EXPECT_EQ(queries, (std::vector<std::string>{"stamps/8", "stamps/7", "stamps/9"}));
    // Each of the three forms asks for the required version once while loading.
    EXPECT_EQ(RequestsFor(requests, "/client/reqver.txt"), 1 * 3);
    EXPECT_EQ(AllMessages(), "");
}

// The counts follow from the clicks: stamps is fetched on its first showing, served from memory
// when shown again, and fetched once more after the reload, giving 2. Coins is shown once, giving
// 1. The broken picture is never kept, so its two clicks give 2.
TEST_F(LibraryFormsTest, APreviewIsFetchedOncePerCatalogueLoad) {
    StartService();
    WriteCatalogues();
    TDownloadForm form(TLibraryKind::Templates, settings_, Host(), nullptr);
    form.LoadCatalogue();
    form.ShowEntry(0);
    EXPECT_EQ(form.Memo1->toPlainText().toStdString(),
              "Stamps of the world, with issue dates, plate numbers and condition.");
    EXPECT_EQ(form.edAuthor->text(), "Ann Collector");
    EXPECT_EQ(form.edNote->text(), "Enjoy");
    EXPECT_EQ(form.lstFiles->count(), 2);
    EXPECT_EQ(form.WebImage->Picture().size(), QSize(160, 100));
    form.ShowEntry(1);
    form.ShowEntry(0);
    // The second showing of entry 0 must still display its picture although no new request is made
    // for it.
    EXPECT_EQ(form.WebImage->Picture().size(), QSize(160, 100));
    form.ShowEntry(2);  // no picture: named in a message, asked again on the next click
    form.ShowEntry(2);
    // A failed preview leaves the control empty, so the picture of the entry shown before does not
    // remain beside the wrong title.
    EXPECT_TRUE(form.WebImage->Picture().isNull());
    form.LoadCatalogue();  // a reload fetches again
    form.ShowEntry(0);

    const std::vector<QJsonObject> requests = HttpRequests();
    EXPECT_EQ(RequestsFor(requests, "/previews/stamps.png"), 2);
    EXPECT_EQ(RequestsFor(requests, "/previews/coins.png"), 1);
    EXPECT_EQ(RequestsFor(requests, "/previews/broken.png"), 2);
    EXPECT_THAT(AllMessages(),
                HasSubstr("The picture at " + Url("previews/broken.png") + " cannot be shown"));
}

// A bitmap header that announces 60000 by 60000 pixels of 32 bits: decoding it would take 14 GB.
QByteArray HugeBitmapHeader() {
    // The 54 bytes are the 14-byte file header and the 40-byte info header. Starting from zeros
    // leaves the fields not set below at 0, which for the compression field means uncompressed.
    QByteArray bytes(54, '\0');
    const auto put = [&bytes](int at, quint32 value, int size) {
        // Writes the value with its low byte first, as the bitmap format requires: 60000 is
        // 0xEA60, so four bytes become 60 EA 00 00.
        for (int i = 0; i < size; ++i) bytes[at + i] = static_cast<char>((value >> (8 * i)) & 0xFF);
    };
    bytes[0] = 'B';
    bytes[1] = 'M';
    put(2, 54 + 16, 4);  // file size
    put(10, 54, 4);      // offset of the pixels
    put(14, 40, 4);      // BITMAPINFOHEADER
    put(18, 60000, 4);
    put(22, 60000, 4);
    put(26, 1, 2);   // planes
    put(28, 32, 2);  // bits per pixel
    // Sixteen bytes of pixel data make the total 70, matching the file size in the header, though
    // far short of what the dimensions call for.
    return bytes + QByteArray(16, '\x7f');
}

TEST_F(LibraryFormsTest, DownloadedPicturesAreDecodedWithinTheReadersAllocationLimit) {
    // The header is well formed, so the refusal has to come from the announced size. It must
    // surface as the same exception as bytes that are no picture at all, while an ordinary picture
    // still decodes at its full size.
    EXPECT_THROW(DecodeDownloadedPicture(HugeBitmapHeader(), "http://x/huge.bmp"), EOnlineError);
    EXPECT_THROW(DecodeDownloadedPicture("not a picture", "http://x/a.png"), EOnlineError);
    EXPECT_EQ(DecodeDownloadedPicture(Png(Qt::red, Qt::blue), "http://x/a.png").size(),
              QSize(160, 100));
}

TEST_F(LibraryFormsTest, ThePictureWindowZoomsByWholeMultiples) {
    QImage picture(120, 80, QImage::Format_RGB32);
    picture.fill(Qt::darkCyan);
    TfrmPreviewImage preview(picture, nullptr);
    EXPECT_EQ(preview.windowTitle(), "View Image");
    EXPECT_EQ(preview.cboZoom->currentText(), "100%");
    EXPECT_EQ(preview.WebImage->size(), QSize(120, 80));
    // Index n shows the picture at n + 1 times its size: index 3 gives 4 x 120 = 480 by 4 x 80 =
    // 320. Going back to index 1 must give 240 by 160, which shows that scaling starts from the
    // original picture and not from the last zoom.
    preview.cboZoom->setCurrentIndex(3);
    EXPECT_EQ(preview.WebImage->size(), QSize(480, 320));
    preview.cboZoom->setCurrentIndex(1);
    EXPECT_EQ(preview.WebImage->size(), QSize(240, 160));
}

TEST_F(LibraryFormsTest, TheReportFormsDoneRefreshesTheMainWindowsReports) {
    StartService();
    WriteCatalogues();
    // Both kinds are accepted by the button, but just the reports form calls RefreshReports, so
    // the counter ends at 1 and not 2.
    for (const TLibraryKind kind : {TLibraryKind::Templates, TLibraryKind::Reports}) {
        TDownloadForm form(kind, settings_, Host(), nullptr);
        form.btnDone->click();
        EXPECT_EQ(form.result(), QDialog::Accepted);
    }
    EXPECT_EQ(reportsRefreshed_, 1);
}

TEST_F(LibraryFormsTest, TheHubOpensItsPagesAndChecksTheVersionBeforePublishing) {
    // 125 is above the program's own 120, so the first publish attempt has to be refused.
    WriteServiceFile("client/reqver.txt", "125");
    StartService();
    int published = 0;
    TLibraryHost host = Host();
    // The callback counts in a local variable declared before the hub, so the variable outlives
    // the hub that holds the callback.
    host.PublishCurrentCollection = [&published](QWidget*) { ++published; };
    TfrmOnlineOptions hub(settings_, host, nullptr);
    EXPECT_EQ(hub.windowTitle(), "Koralind Online");
    EXPECT_EQ(hub.size(), QSize(425, 458));
    for (QPushButton* page :
         {hub.btnAccount, hub.btnManageCollections, hub.btnSupport, hub.btnAgreement})
        page->click();
    // The addresses are recorded in click order, so this also ties each button to its own page.
    EXPECT_EQ(opened_, (std::vector<std::string>{Url("vesk.asp?launch=account"),
                                                 Url("vesk.asp?launch=collection"),
                                                 Url("home/contact.asp"), Url("license.htm")}));
    hub.btnPublish->click();
    EXPECT_EQ(published, 0);
    EXPECT_THAT(AllMessages(), HasSubstr("at least version 1.25 of Koralind. Your current version "
                                         "is 1.2 Check 127.0.0.1 for a newer version."));
    // The service keeps running and answers with the new content. The second click passes because
    // a refusal is not remembered and the version is asked for again.
    WriteServiceFile("client/reqver.txt", "120");
    hub.btnPublish->click();
    EXPECT_EQ(published, 1);

    TDownloadForm form(TLibraryKind::AddIns, settings_, Host(), nullptr);
    // The suggestion page is told the kind of form it was opened from, here by fault=addin.
    form.btnSuggest->click();
    EXPECT_EQ(opened_.back(), Url("home/contact.asp?fault=addin"));
}

TEST_F(LibraryFormsTest, FormsRenderedForReview) {
    StartService();
    WriteCatalogues();
    for (const TLibraryKind kind :
         {TLibraryKind::Templates, TLibraryKind::Reports, TLibraryKind::AddIns}) {
        TDownloadForm form(kind, settings_, Host(), nullptr);
        // Showing the form loads the catalogue by itself, so the rows used below exist without a
        // call to LoadCatalogue().
        form.show();  // loads the catalogue
        form.lstEntries->setCurrentRow(0);
        form.lstEntries->item(0)->setCheckState(Qt::Checked);
        EXPECT_TRUE(Save(form, form.objectName()));
        if (kind == TLibraryKind::Templates) {
            // The other two pages are rendered once, for templates, and get a suffix so that they
            // do not overwrite the first picture.
            form.Pages->SetActivePageIndex(1);
            EXPECT_TRUE(Save(form, form.objectName() + "_author"));
            form.Pages->SetActivePageIndex(2);
            EXPECT_TRUE(Save(form, form.objectName() + "_files"));
            // The window is given the preview of the selected first row, shown here at twice its
            // size.
            TfrmPreviewImage preview(form.WebImage->Picture(), nullptr);
            preview.cboZoom->setCurrentIndex(1);
            EXPECT_TRUE(Save(preview, "frmPreviewImage"));
        }
    }
    TfrmOnlineOptions hub(settings_, Host(), nullptr);
    EXPECT_TRUE(Save(hub, "frmOnlineOptions"));
    // An empty log proves that catalogues and previews loaded without complaint, so the renderings
    // show filled forms.
    EXPECT_EQ(AllMessages(), "");
}

}  // namespace
}  // namespace koralind::online
