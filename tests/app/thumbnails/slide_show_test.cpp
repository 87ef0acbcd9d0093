// The slideshow over ftbl's records on a clock the test steps: it starts at ftbl's record, moves
// on at each tick, wraps from the last record to the first and ends on a click or a key.

#include <gtest/gtest.h>

#include <QMouseEvent>
#include <QTest>

#include "app/common/modal_dialogs.h"
#include "app/thumbnails/slide_show_form.h"
#include "collection/controls/picture/db_image_aspect.h"
#include "platform/db/data_link.h"
#include "tests/app/support/system_database.h"
#include "tests/app/thumbnails/thumbnail_fixture.h"

namespace koralind::app::testing {
namespace {

class FakeSlideTimer : public TSlideTimer {
public:
    void Start(int intervalMs, std::function<void()> tick) override {
        Interval = intervalMs;
        tick_ = std::move(tick);
    }
    void Stop() override { tick_ = nullptr; }
    bool Running() const override { return static_cast<bool>(tick_); }
    void Fire() {
        ASSERT_TRUE(Running());
        tick_();
    }
    int Interval = 0;

private:
    std::function<void()> tick_;
};

class SlideShowTest : public ThumbnailTest {
protected:
    SlideShowTest() {
        Thumbnails().MakeSlideTimer = [this] {
            auto timer = std::make_unique<FakeSlideTimer>();
            timer_ = timer.get();
            return timer;
        };
    }
    std::string Title() { return Form().ftbl->FieldByName("Title").AsString(); }
    // Runs the slideshow; during runs while it is shown and answers its result.
    int RunSlideshow(const std::function<void(TfrmSlideShow&)>& during) {
        int result = -1;
        dialogs_ = [&](QDialog& dialog) {
            auto* show = dynamic_cast<TfrmSlideShow*>(&dialog);
            EXPECT_NE(show, nullptr);
            if (show == nullptr) return int(QDialog::Rejected);
            show->show();
            during(*show);
            result = show->result();
            show->hide();
            return result;
        };
        Thumbnails().Slideshow();
        return result;
    }
    FakeSlideTimer* timer_ = nullptr;
};

TEST_F(SlideShowTest, StepsThroughTheRecordsFromTheCurrentOneAndWraps) {
    AddRecord("Penny Black", PictureJpeg(400, 300, Qt::darkGray));
    AddRecord("Blue Mauritius", PictureJpeg(300, 400, QColor(40, 80, 200)));
    AddRecord("Inverted Jenny", PictureJpeg(800, 300, QColor(200, 40, 40)));
    Form().ftbl->First();
    Form().ftbl->Next();
    std::vector<std::string> shown;
    RunSlideshow([&](TfrmSlideShow& show) {
        EXPECT_EQ(timer_->Interval, 3000);
        EXPECT_FALSE(show.img->ShowButtonBar());
        EXPECT_TRUE(show.windowFlags() & Qt::FramelessWindowHint);
        EXPECT_EQ(show.geometry(), show.screen()->geometry());
        shown.push_back(Title());
        EXPECT_TRUE(show.img->PictureLoaded());
        test::SaveScreenshot(show, "slideshow");
        for (int tick = 0; tick < 3; ++tick) {
            timer_->Fire();
            shown.push_back(Title());
        }
        QTest::mouseClick(show.img, Qt::LeftButton);
        EXPECT_FALSE(timer_->Running());
    });
    EXPECT_EQ(shown, (std::vector<std::string>{"Blue Mauritius", "Inverted Jenny", "Penny Black",
                                               "Blue Mauritius"}));
}

TEST_F(SlideShowTest, OneRecordKeepsShowingAndAKeyEndsTheShow) {
    AddRecord("Penny Black", PictureJpeg(400, 300, Qt::darkGray));
    Form().ftbl->First();
    const int result = RunSlideshow([&](TfrmSlideShow& show) {
        for (int tick = 0; tick < 3; ++tick) {
            timer_->Fire();
            EXPECT_EQ(Title(), "Penny Black");
            EXPECT_TRUE(show.img->PictureLoaded());
        }
        QTest::keyRelease(show.img, Qt::Key_Space);
        EXPECT_TRUE(show.isHidden() || show.result() == QDialog::Accepted);
    });
    EXPECT_EQ(result, QDialog::Accepted);
}

// Records without a picture are passed over, from the start and at each tick; with no picture at
// all the slideshow says so and does not open.
TEST_F(SlideShowTest, RecordsWithoutAPictureArePassedOver) {
    AddRecord("Penny Black", PictureJpeg(400, 300, Qt::darkGray));
    AddRecord("Unpictured", std::nullopt);
    AddRecord("Blue Mauritius", PictureJpeg(300, 400, QColor(40, 80, 200)));
    AddRecord("Also unpictured", std::nullopt);
    Form().ftbl->First();
    Form().ftbl->Next();
    std::vector<std::string> shown;
    RunSlideshow([&](TfrmSlideShow& show) {
        shown.push_back(Title());
        for (int tick = 0; tick < 3; ++tick) {
            timer_->Fire();
            shown.push_back(Title());
        }
        QTest::mouseClick(show.img, Qt::LeftButton);
    });
    EXPECT_EQ(shown, (std::vector<std::string>{"Blue Mauritius", "Penny Black", "Blue Mauritius",
                                               "Penny Black"}));
}

// The search for a record with a picture tells the picture's controls of the record it stops
// at, not of every record passed: on a large collection with few pictures, each record passed
// was drawn, and the window held for seconds.
TEST_F(SlideShowTest, TheSearchForAPictureDrawsOnlyTheRecordFound) {
    class ScrollCount : public platform::db::TDataLink {
    public:
        void DataSetChanged() override { ++Count; }
        void DataSetScrolled(std::ptrdiff_t) override { ++Count; }
        int Count = 0;
    };
    for (int n = 0; n < 20; ++n) AddRecord("Unpictured " + std::to_string(n), std::nullopt);
    AddRecord("Penny Black", PictureJpeg(400, 300, Qt::darkGray));
    Form().ftbl->First();
    ScrollCount link;
    link.SetDataSource(Form().dsImg);
    std::string first;
    RunSlideshow([&](TfrmSlideShow& show) {
        first = Title();
        QTest::mouseClick(show.img, Qt::LeftButton);
    });
    link.SetDataSource(nullptr);
    EXPECT_EQ(first, "Penny Black");
    EXPECT_LE(link.Count, 2);
}

TEST_F(SlideShowTest, WithoutAnyPictureItSaysSoAndDoesNotOpen) {
    AddRecord("Unpictured", std::nullopt);
    AddRecord("Also unpictured", std::nullopt);
    Form().ftbl->First();
    Form().ftbl->Next();
    messages_.Messages.clear();
    bool opened = false;
    dialogs_ = [&](QDialog&) {
        opened = true;
        return int(QDialog::Rejected);
    };
    Thumbnails().Slideshow();
    EXPECT_FALSE(opened);
    EXPECT_EQ(messages_.Messages, std::vector<std::string>{TfrmSlideShow::kNoPicturesMessage});
    EXPECT_EQ(Title(), "Also unpictured");
}

TEST_F(SlideShowTest, NeedsAnOpenCollection) {
    Groups().Collections->CloseCollection();
    messages_.Messages.clear();
    bool shown = false;
    dialogs_ = [&](QDialog&) {
        shown = true;
        return int(QDialog::Rejected);
    };
    Thumbnails().Slideshow();
    EXPECT_FALSE(shown);
    EXPECT_EQ(messages_.Messages.size(), 1u);
}

}  // namespace
}  // namespace koralind::app::testing
