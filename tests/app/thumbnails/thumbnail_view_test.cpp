// The thumbnail view of the open collection: the cache rule, the build's texts and guards, the
// cancel key, the size list, pictures that do not decode, the image budget, the selection and the
// upkeep when a record's picture or caption changes.

#include <gtest/gtest.h>

#include <QComboBox>
#include <QCoreApplication>
#include <QKeyEvent>
#include <QLineEdit>
#include <QProgressBar>
#include <QStatusBar>
#include <regex>

#include "app/common/window_layout.h"
#include "app/settings/options_form.h"
#include "tests/app/support/system_database.h"
#include "tests/app/thumbnails/thumbnail_fixture.h"

namespace koralind::app::testing {
namespace {

class ThumbnailViewTest : public ThumbnailTest {
protected:
    // Three records with pictures of different shapes and one without.
    void AddFourRecords() {
        AddRecord("Penny Black", PictureJpeg(400, 300, QColor(40, 40, 40)));
        AddRecord("Blue Mauritius", PictureJpeg(300, 400, QColor(40, 80, 200)));
        AddRecord("No Picture", std::nullopt);
        AddRecord("Inverted Jenny", PictureJpeg(800, 200, QColor(200, 40, 40)));
    }
    void ExpectBuildEndedCleanly() {
        EXPECT_TRUE(Form().ThumbsValid);
        EXPECT_FALSE(Form().Loading);
        EXPECT_FALSE(Form().StatusLit(1));
        EXPECT_FALSE(Form().StatusLit(2));
        EXPECT_TRUE(Form().lvstamps->updatesEnabled());
    }
    void ChooseSize(int index) {
        Form().cbostampsize->setCurrentIndex(index);
        Q_EMIT Form().cbostampsize->activated(index);
    }
    void TypeSize(const std::string& text) {
        Form().cbostampsize->setEditText(QString::fromStdString(text));
        Q_EMIT Form().cbostampsize->lineEdit()->editingFinished();
    }
    QProgressBar& Gauge() { return *Form().sb->findChild<QProgressBar*>(); }
};

TEST_F(ThumbnailViewTest, TheFirstBuildRendersAndCachesAndTheSecondUsesOnlyTheCache) {
    AddFourRecords();
    ShowAndBuild();
    const TThumbnailBuildResult first = Thumbnails().LastBuild();
    EXPECT_EQ(first.Records, 4);
    EXPECT_EQ(first.Rendered, 3);
    EXPECT_EQ(first.FromCache, 0);
    EXPECT_EQ(
        Items(),
        (std::vector<std::pair<std::string, int>>{
            {"Penny Black", 1}, {"Blue Mauritius", 2}, {"No Picture", -1}, {"Inverted Jenny", 3}}));
    EXPECT_EQ(CacheSizes(), (std::map<std::string, std::string>{{"Penny Black", "64 * 64"},
                                                                {"Blue Mauritius", "64 * 64"},
                                                                {"No Picture", ""},
                                                                {"Inverted Jenny", "64 * 64"}}));
    EXPECT_TRUE(std::regex_match(Form().StatusText(0),
                                 std::regex(R"(Processed 4 records in \d+\.\d{3} seconds\.)")))
        << Form().StatusText(0);
    EXPECT_EQ(Form().Gauge(), 0);
    // The status bar's gauge holds that text on one line, as it does the build's longest.
    const QProgressBar& gauge = *Form().sb->findChild<QProgressBar*>();
    for (const QString& text : {gauge.format(), QStringLiteral("Creating thumbnails for 100000 "
                                                               "records (ESC to cancel)")})
        EXPECT_GT(gauge.width(), gauge.fontMetrics().horizontalAdvance(text)) << text.toStdString();
    ExpectBuildEndedCleanly();
    // Image 0 is the blank box; every thumbnail is of the box size.
    ASSERT_EQ(Groups().Thumbnails->View.ThumbImages.size(), 4u);
    for (const QPixmap& image : Groups().Thumbnails->View.ThumbImages) EXPECT_EQ(image.size(), QSize(64, 64));
    // The wide picture is fitted and centred on the window colour.
    const QImage wide = Groups().Thumbnails->View.ThumbImages[3].toImage();
    EXPECT_EQ(wide.pixelColor(32, 2), Form().lvstamps->palette().color(QPalette::Base));
    EXPECT_LT(std::abs(wide.pixelColor(32, 28).red() - 200), 24);

    const auto files = TableFiles();
    ShowAndBuild();
    const TThumbnailBuildResult second = Thumbnails().LastBuild();
    EXPECT_EQ(second.FromCache, 3);
    EXPECT_EQ(second.Rendered, 0);
    EXPECT_EQ(TableFiles(), files);
    EXPECT_EQ(Items().size(), 4u);
    ExpectBuildEndedCleanly();
    test::SaveScreenshot(Form(), "thumbnail_view");
}

// More records than the builder decodes at a time: the runs overlap (one decoded while the one
// before is stored), and each stores its cache in one batch before ftbl goes on where it was.
TEST_F(ThumbnailViewTest, RecordsOfManyRunsKeepTheirOrderAndEveryOneIsCached) {
    std::vector<std::pair<std::string, int>> expected;
    int image = 0;
    for (int i = 0; i < 150; ++i) {
        const bool picture = i % 7 != 3;
        AddRecord(
            "Stamp " + std::to_string(i),
            picture ? std::optional(PictureJpeg(40, 30, QColor(i, 255 - i, 90))) : std::nullopt);
        expected.emplace_back("Stamp " + std::to_string(i), picture ? ++image : -1);
    }
    ShowAndBuild();
    EXPECT_EQ(Items(), expected);
    EXPECT_EQ(Thumbnails().LastBuild().Rendered, image);
    for (const auto& [title, size] : CacheSizes()) {
        EXPECT_EQ(size, std::stoi(title.substr(6)) % 7 == 3 ? "" : "64 * 64") << title;
    }
    ShowAndBuild();
    EXPECT_EQ(Items(), expected);
    EXPECT_EQ(Thumbnails().LastBuild().FromCache, image);
}

// The records come from a cursor of the builder's own, on the window's filter, in the window's
// order.
TEST_F(ThumbnailViewTest, TheBuildShowsTheRecordsOfTheWindowsFilterInItsOrder) {
    for (int i = 0; i < 90; ++i) {
        AddRecord((i % 3 == 0 ? "Penny " : "Stamp ") + std::to_string(i),
                  PictureJpeg(40, 30, QColor(2 * i, 90, 200 - 2 * i)));
    }
    Form().tbl->SetFilter("cid=" + std::to_string(cid_) + " and Title >= 'Penny' and Title < 'Pennz'");
    Form().tbl->SetFiltered(true);
    ShowAndBuild();
    std::vector<std::string> expected;
    for (int i = 0; i < 90; i += 3) expected.push_back("Penny " + std::to_string(i));
    std::vector<std::string> shown;
    for (const auto& [caption, image] : Items()) shown.push_back(caption);
    EXPECT_EQ(shown, expected);
    EXPECT_EQ(Thumbnails().LastBuild().Records, 30);
    EXPECT_EQ(Thumbnails().LastBuild().Rendered, 30);
    for (const auto& [title, size] : CacheSizes()) {
        EXPECT_EQ(size, title.starts_with("Penny") ? "64 * 64" : "") << title;
    }
}

// The collection closes while the build waits for the reader (a queued call, as the program's
// own close arrives): the build stops at once and leaves the closed view alone; every run the
// reader had stored is kept, so the next build takes those from the cache and renders the rest.
TEST_F(ThumbnailViewTest, ClosingTheCollectionStopsTheBuildAndLosesNothing) {
    std::vector<std::pair<std::string, int>> expected;
    for (int i = 0; i < 200; ++i) {
        AddRecord("Stamp " + std::to_string(i), PictureJpeg(40, 30, QColor(i, 90, 200 - i)));
        expected.emplace_back("Stamp " + std::to_string(i), i + 1);
    }
    bool closeQueued = false;
    QObject::connect(&Gauge(), &QProgressBar::valueChanged, &Form(), [&](int value) {
        if (value < 40 || closeQueued) return;
        closeQueued = true;
        QMetaObject::invokeMethod(
            &Form(), [&] { Groups().Collections->CloseCollection(); }, Qt::QueuedConnection);
    });
    ShowAndBuild();
    EXPECT_TRUE(closeQueued);
    EXPECT_TRUE(Thumbnails().LastBuild().Cancelled);
    EXPECT_EQ(Form().Collection.CID, -1);
    EXPECT_EQ(Form().lvstamps->count(), 0);
    EXPECT_FALSE(Form().ThumbsValid);
    EXPECT_FALSE(Form().Loading);
    EXPECT_TRUE(Form().lvstamps->updatesEnabled());

    Groups().Collections->OpenCollection(*Groups().Collections->ItemOf(cid_));
    ShowAndBuild();
    EXPECT_EQ(Items(), expected);
    const TThumbnailBuildResult rebuilt = Thumbnails().LastBuild();
    // Record 80 had been shown: the run before it and its own were stored ahead of it.
    EXPECT_GE(rebuilt.FromCache, 128);
    EXPECT_EQ(rebuilt.FromCache + rebuilt.Rendered, 200);
    ExpectBuildEndedCleanly();
}

TEST_F(ThumbnailViewTest, ANewSizeRendersEveryRecordWithAPictureAgain) {
    AddFourRecords();
    ShowAndBuild();
    ChooseSize(3);
    EXPECT_EQ(Form().cbostampsize->currentText(), "160 * 100");
    EXPECT_EQ(Form().pnlsize->size(), QSize(160, 100));
    EXPECT_EQ(Thumbnails().LastBuild().Rendered, 3);
    EXPECT_EQ(Thumbnails().LastBuild().FromCache, 0);
    EXPECT_EQ(CacheSizes(), (std::map<std::string, std::string>{{"Penny Black", "160 * 100"},
                                                                {"Blue Mauritius", "160 * 100"},
                                                                {"No Picture", ""},
                                                                {"Inverted Jenny", "160 * 100"}}));
    EXPECT_EQ(Groups().Thumbnails->View.ThumbImages[1].size(), QSize(160, 100));
    EXPECT_EQ(Form().frmOptions->Text("edStampSize"), "160 * 100");
    ExpectBuildEndedCleanly();
}

TEST_F(ThumbnailViewTest, AClearedPictureKeepsItsCacheButShowsNoThumbnail) {
    AddRecord("Penny Black", PictureJpeg(400, 300, Qt::darkGray));
    const std::int32_t cleared = AddRecord("Blue Mauritius", PictureJpeg(300, 400, Qt::blue));
    ShowAndBuild();
    SetColumn(cleared, "Picture", std::nullopt);
    ShowAndBuild();
    EXPECT_EQ(Items(), (std::vector<std::pair<std::string, int>>{{"Penny Black", 1},
                                                                 {"Blue Mauritius", -1}}));
    EXPECT_EQ(CacheSizes()["Blue Mauritius"], "64 * 64");
    EXPECT_EQ(Thumbnails().LastBuild().FromCache, 1);
}

// Escape is posted once the gauge shows record 4 (even records move it), so the watch between
// records 4 and 5 finds it: five items are made. A key meant for another control meanwhile is
// dropped rather than delivered in the middle of the build.
TEST_F(ThumbnailViewTest, EscapeCancelsBetweenRecordsAndKeepsTheItemsMade) {
    for (int i = 0; i < 10; ++i) {
        AddRecord("Stamp " + std::to_string(i), PictureJpeg(120, 90, QColor(20 * i, 80, 120)));
    }
    QLineEdit& search = *Form().edsearch->lineEdit();
    QObject::connect(&Gauge(), &QProgressBar::valueChanged, [&](int value) {
        if (value != 40) return;
        QCoreApplication::postEvent(&search, new QKeyEvent(QEvent::KeyPress, Qt::Key_A,
                                                           Qt::NoModifier, QStringLiteral("a")));
        QCoreApplication::postEvent(
            Form().lvstamps, new QKeyEvent(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier));
    });
    ShowAndBuild();
    EXPECT_TRUE(Thumbnails().LastBuild().Cancelled);
    EXPECT_EQ(Form().lvstamps->count(), 5);
    EXPECT_EQ(Form().StatusText(0), "User Cancelled - showing 5 of 10 records");
    EXPECT_FALSE(Groups().Thumbnails->View.EscPressed);
    EXPECT_EQ(Form().Gauge(), 0);
    EXPECT_EQ(search.text(), "");
    ExpectBuildEndedCleanly();
}

TEST_F(ThumbnailViewTest, ASizeTextBecomesTheItemItNamesOrStaysWithTheSelectedOne) {
    struct Case {
        const char* Start;  // the setting's text at start-up
        int Selected;       // then selected (-1: as the setting left it)
        const char* Typed;
        const char* Expected;
    };
    const Case cases[] = {
        {"64 * 64", -1, "128 * 128", "128 * 128"}, {"64 * 64", -1, "100 * 100", "64 * 64"},
        {"64 * 64", 3, "160 * 100 ", "160 * 100"},  // exact texts only
        {"96 * 96", -1, "whatever", "32 * 32"},     // nothing selected: the first size
        {"96 * 96", -1, "512 * 512", "512 * 512"},
    };
    AddRecord("Penny Black", PictureJpeg(400, 300, Qt::darkGray));
    Form().ShowThumbnailView();
    for (const Case& c : cases) {
        Form().Busy = true;
        Thumbnails().ApplyStampSize(c.Start);
        Form().Busy = false;
        if (c.Selected >= 0) Form().cbostampsize->setCurrentIndex(c.Selected);
        TypeSize(c.Typed);
        EXPECT_EQ(Form().cbostampsize->currentText().toStdString(), c.Expected) << c.Typed;
        EXPECT_EQ(Form().cbostampsize->itemText(Form().cbostampsize->currentIndex()).toStdString(),
                  c.Expected)
            << c.Typed;
        EXPECT_EQ(Form().pnlsize->size(), ThumbnailSize(c.Expected)) << c.Typed;
        EXPECT_EQ(Form().frmOptions->Text("edStampSize"), c.Expected) << c.Typed;
        EXPECT_EQ(CacheSizes()["Penny Black"], c.Expected) << c.Typed;
    }
}

TEST_F(ThumbnailViewTest, AtStartUpTheSizeOnlySizesTheBoxAndAHugeTextIsBounded) {
    Form().Busy = true;
    Thumbnails().ApplyStampSize("100000 * 100000");
    Form().Busy = false;
    EXPECT_EQ(Form().pnlsize->size(), QSize(1024, 1024));
    EXPECT_EQ(Form().cbostampsize->currentIndex(), -1);
    EXPECT_EQ(Form().lvstamps->count(), 0);
}

// Each bad picture shows as a record without one; the build goes on past it, and a cached
// thumbnail that no longer decodes is rendered again from the picture.
TEST_F(ThumbnailViewTest, PicturesThatDoNotDecodeShowAsNoneAndTheBuildGoesOn) {
    QByteArray hugeDeclared = PictureJpeg(100, 80, Qt::green);
    for (int i = 2; i + 8 < hugeDeclared.size(); ++i) {
        if (uchar(hugeDeclared[i]) == 0xFF && uchar(hugeDeclared[i + 1]) == 0xC0) {
            hugeDeclared[i + 5] = hugeDeclared[i + 7] = char(0xEA);  // 60000 x 60000
            hugeDeclared[i + 6] = hugeDeclared[i + 8] = char(0x60);
            break;
        }
    }
    AddRecord("Good 1", PictureJpeg(200, 150, Qt::red));
    AddRecord("Not a JPEG", QByteArray("GIF89a and then nothing"));
    AddRecord("Good 2", PictureJpeg(200, 150, Qt::green));
    AddRecord("Huge", hugeDeclared);
    const std::int32_t stale = AddRecord("Good 3", PictureJpeg(200, 150, Qt::blue));
    ShowAndBuild();
    EXPECT_EQ(Items(),
              (std::vector<std::pair<std::string, int>>{
                  {"Good 1", 1}, {"Not a JPEG", -1}, {"Good 2", 2}, {"Huge", -1}, {"Good 3", 3}}));
    EXPECT_EQ(Thumbnails().LastBuild().Undecodable, 2);
    EXPECT_TRUE(messages_.Messages.empty());
    EXPECT_TRUE(Form().StatusText(0).starts_with("Processed 5 records in "));

    SetColumn(stale, "CachedPreview", std::string("broken"));
    ShowAndBuild();
    EXPECT_EQ(Thumbnails().LastBuild().FromCache, 2);
    EXPECT_EQ(Thumbnails().LastBuild().Rendered, 1);
    EXPECT_EQ(Items().back(), (std::pair<std::string, int>{"Good 3", 3}));
    ShowAndBuild();
    EXPECT_EQ(Thumbnails().LastBuild().FromCache, 3);
}

TEST_F(ThumbnailViewTest, ImagesBeyondTheBudgetAreRefusedWithTheMessage) {
    // 128 x 128 boxes take 64 KiB each: a budget of 1 MiB holds the blank box and 15 more.
    Form().frmOptions->SetText("edThumbMemoryMB", "1");
    Form().Busy = true;
    Thumbnails().ApplyStampSize("128 * 128");
    Form().Busy = false;
    for (int i = 0; i < 17; ++i)
        AddRecord("Stamp " + std::to_string(i), PictureJpeg(60, 40, Qt::red));
    ShowAndBuild();
    EXPECT_TRUE(Thumbnails().LastBuild().ImagesRefused);
    EXPECT_EQ(Form().lvstamps->count(), 17);
    EXPECT_EQ(Items()[14].second, 15);
    EXPECT_EQ(Items()[15].second, -1);
    EXPECT_EQ(Items()[16].second, -1);
    ASSERT_EQ(messages_.Messages.size(), 1u);
    EXPECT_EQ(messages_.Messages[0],
              "Some previews could not be created. You probably have too many records in this "
              "grouping to view with thumbnail images of this size\nsuggestions to correct this "
              "include grouping your collection into smaller groups (i.e. more specific "
              "categories), reducing the preview size or adding memory to your computer.");
    ExpectBuildEndedCleanly();
    EXPECT_EQ(Thumbnails().ImageBudgetBytes(), 1024u * 1024u);
    Form().frmOptions->SetText("edThumbMemoryMB", "lots");
    EXPECT_EQ(Thumbnails().ImageBudgetBytes(), 1024u * 1024u * 1024u);
}

// The room is counted across the runs each reader passes over: the images stop at the same
// record whichever reader reads it.
TEST_F(ThumbnailViewTest, TheBudgetStopsTheImagesAtTheSameRecordAcrossRuns) {
    // 128 x 128 boxes take 64 KiB each: 5 MiB holds the blank box and 79 more.
    Form().frmOptions->SetText("edThumbMemoryMB", "5");
    Form().Busy = true;
    Thumbnails().ApplyStampSize("128 * 128");
    Form().Busy = false;
    for (int i = 0; i < 100; ++i) {
        AddRecord("Stamp " + std::to_string(i),
                  i == 70 ? std::nullopt : std::optional(PictureJpeg(60, 40, Qt::red)));
    }
    ShowAndBuild();
    EXPECT_TRUE(Thumbnails().LastBuild().ImagesRefused);
    const auto items = Items();
    ASSERT_EQ(items.size(), 100u);
    EXPECT_EQ(items[69].second, 70);
    EXPECT_EQ(items[70].second, -1);
    EXPECT_EQ(items[79].second, 79);
    EXPECT_EQ(items[80].second, -1);
    EXPECT_EQ(Thumbnails().LastBuild().Rendered, 79);
    messages_.Messages.clear();
}

TEST_F(ThumbnailViewTest, SelectingAnItemShowsItsRecordButSelectingForARecordMovesNothing) {
    const std::int32_t first = AddRecord("Penny Black", PictureJpeg(400, 300, Qt::darkGray));
    const std::int32_t second = AddRecord("Blue Mauritius", PictureJpeg(300, 400, Qt::blue));
    ShowAndBuild();
    Form().tbl->First();
    ASSERT_EQ(Form().tbl->FieldByName("ITEMID").AsInteger(), first);

    QListWidgetItem* item = FindItemOf(*Form().lvstamps, second);
    ASSERT_NE(item, nullptr);
    Form().lvstamps->setCurrentItem(item);
    EXPECT_EQ(Form().tbl->FieldByName("ITEMID").AsInteger(), second);
    EXPECT_EQ(Groups().Thumbnails->View.ShownThumb, item);
    EXPECT_FALSE(Form().Loading);

    Thumbnails().SelectThumbnailOf(first);
    EXPECT_EQ(Form().lvstamps->currentItem(), FindItemOf(*Form().lvstamps, first));
    EXPECT_EQ(Form().tbl->FieldByName("ITEMID").AsInteger(), second);  // not moved
    EXPECT_FALSE(Form().Loading);
}

TEST_F(ThumbnailViewTest, RecordCommandsAddAndRemoveItemsByItemId) {
    const std::int32_t source = AddRecord("Penny Black", PictureJpeg(400, 300, Qt::darkGray));
    ShowAndBuild();
    Thumbnails().AddBlankThumbnail(9001, "New Stamp");
    QListWidgetItem* blank = FindItemOf(*Form().lvstamps, 9001);
    ASSERT_NE(blank, nullptr);
    EXPECT_EQ(blank->text(), "New Stamp");
    EXPECT_TRUE(blank->isSelected());
    const int blankImage = ImageIndexOf(*blank);
    ASSERT_GT(blankImage, 0);
    EXPECT_EQ(Groups().Thumbnails->View.ThumbImages[std::size_t(blankImage)].toImage(),
              Groups().Thumbnails->View.ThumbImages[0].toImage());

    Thumbnails().AddCopiedThumbnail(source, 9002, "Copy of Penny Black");
    const QListWidgetItem* copy = FindItemOf(*Form().lvstamps, 9002);
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(Groups().Thumbnails->View.ThumbImages[std::size_t(ImageIndexOf(*copy))].toImage(),
              Groups().Thumbnails->View.ThumbImages[1].toImage());
    Thumbnails().AddCopiedThumbnail(4242, 9003, "Copy of nothing");
    EXPECT_EQ(FindItemOf(*Form().lvstamps, 9003), nullptr);

    Groups().Thumbnails->View.ShownThumb = blank;
    Thumbnails().RemoveThumbnailOf(9001);
    EXPECT_EQ(FindItemOf(*Form().lvstamps, 9001), nullptr);
    EXPECT_EQ(Groups().Thumbnails->View.ShownThumb, nullptr);
    EXPECT_EQ(Form().lvstamps->count(), 2);
}

// Changes made through the record data source: the caption renames the item; a new picture is
// cached at once and replaces the item's image; a cleared one leaves the cache.
TEST_F(ThumbnailViewTest, EditingTheRecordKeepsItsItemAndCacheUpToDate) {
    const std::int32_t id = AddRecord("Penny Black", PictureJpeg(400, 300, Qt::darkGray));
    ShowAndBuild();
    sql::TOSTRELTable& records = *Form().tbl;
    ASSERT_TRUE(records.Locate("ITEMID", platform::Variant(id), {}));

    records.Edit();
    records.FieldByName("Title").SetAsString("Penny Red");
    records.FieldByName("Picture").SetAsString(PictureJpeg(300, 300, Qt::red).toStdString());
    records.Post();
    QListWidgetItem* item = FindItemOf(*Form().lvstamps, id);
    ASSERT_NE(item, nullptr);
    EXPECT_EQ(item->text(), "Penny Red");
    const QImage image = Groups().Thumbnails->View.ThumbImages[std::size_t(ImageIndexOf(*item))].toImage();
    EXPECT_GT(image.pixelColor(32, 5).red(), 200);
    EXPECT_LT(image.pixelColor(32, 5).green(), 40);
    EXPECT_FALSE(Form().InDataChange);
    // The cache holds the red thumbnail: the next build takes it without rendering.
    ShowAndBuild();
    EXPECT_EQ(Thumbnails().LastBuild().FromCache, 1);
    EXPECT_GT(Groups().Thumbnails->View.ThumbImages[1].toImage().pixelColor(32, 5).red(), 200);

    ASSERT_TRUE(records.Locate("ITEMID", platform::Variant(id), {}));
    records.Edit();
    records.FieldByName("Picture").Clear();
    records.Post();
    EXPECT_EQ(ImageIndexOf(*FindItemOf(*Form().lvstamps, id)), -1);
    EXPECT_EQ(CacheSizes()["Penny Red"], "64 * 64");
}

TEST_F(ThumbnailViewTest, NothingIsBuiltWhileTheGridIsShown) {
    AddRecord("Penny Black", PictureJpeg(400, 300, Qt::darkGray));
    Form().ShowGridView();
    Thumbnails().RefreshThumbnails();
    EXPECT_EQ(Form().lvstamps->count(), 0);
    EXPECT_FALSE(Form().ThumbsValid);
    EXPECT_EQ(CacheSizes()["Penny Black"], "");
}

}  // namespace
}  // namespace koralind::app::testing
