#pragma once

#include <QDialog>
#include <memory>

#include "app/thumbnails/slide_timer.h"

namespace koralind::collection {
class TDBImageAspect;
}

namespace koralind::app {

class TForm1;

// The slideshow: a borderless black window over the whole screen showing the picture of ftbl's
// record, moving on to the next record every three seconds and from the last back to the first.
// Records without a picture are passed over (each showed three seconds of black screen). A
// click, a key released on the picture or another window taking the activation ends it.
class TfrmSlideShow : public QDialog {
public:
    static constexpr int kIntervalMs = 3000;

    TfrmSlideShow(TForm1& form, std::unique_ptr<TSlideTimer> timer, QWidget* parent = nullptr);
    ~TfrmSlideShow() override;

    collection::TDBImageAspect* img;
    TSlideTimer& Timer() { return *timer_; }
    // The timer's work: the next record with a picture, the first after the last.
    void NextSlide();
    // Moves ftbl from its record on (wrapping) to the first record with a picture; false, with
    // ftbl where it was, when none of its records has one.
    bool StartAtPicture();
    static constexpr const char* kNoPicturesMessage =
        "None of the records shown has a picture, so there is nothing for the slideshow to show.";

protected:
    void showEvent(QShowEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void changeEvent(QEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void Finish();
    bool HasPicture() const;

    TForm1& form_;
    std::unique_ptr<TSlideTimer> timer_;
    bool wasActive_ = false;
};

}  // namespace koralind::app
