/*
 * Steps the form's own table through its records and lets a data-bound picture control show the
 * current one, so changing slides is just moving the cursor. Showing the window starts the timer,
 * whose ticks call NextSlide, which leaves the search for a picture to StartAtPicture. The ways of
 * ending meet in Finish, which stops the timer before closing the dialog.
 */
#include "app/thumbnails/slide_show_form.h"

#include <QEvent>
#include <QGuiApplication>
#include <QScreen>
#include <QVBoxLayout>

#include "app/shell/main_window.h"
#include "collection/controls/picture/db_image_aspect.h"
#include "platform/db/controls_disabled.h"
#include "platform/db/field.h"
#include "sql/table.h"

namespace koralind::app {

TfrmSlideShow::TfrmSlideShow(TForm1& form, std::unique_ptr<TSlideTimer> timer, QWidget* parent)
    : QDialog(parent, Qt::FramelessWindowHint),
      img(new collection::TDBImageAspect(nullptr, this)),
      form_(form),
      timer_(std::move(timer)) {
    setObjectName(QStringLiteral("frmSlideShow"));
    QPalette black = palette();
    black.setColor(QPalette::Window, Qt::black);
    setPalette(black);
    setAutoFillBackground(true);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(img);
    img->setObjectName(QStringLiteral("img"));
    img->SetBorderStyle(collection::TBorderStyle::bsNone);
    img->SetCenter(true);
    QPalette pictureColours = img->palette();
    pictureColours.setColor(img->backgroundRole(), Qt::black);
    img->setPalette(pictureColours);
    img->installEventFilter(this);
    img->SetDataSource(form_.dsImg);
    img->SetDataField(form_.Collection.PictureField);
}

// The picture control is a child, deleted by the base class after this body, so it is detached
// from the form's data source first.
TfrmSlideShow::~TfrmSlideShow() {
    timer_->Stop();
    img->SetDataSource(nullptr);
}

bool TfrmSlideShow::HasPicture() const {
    const platform::db::TField* picture = form_.ftbl->FindField(form_.Collection.PictureField);
    return picture != nullptr && !picture->IsNull();
}

bool TfrmSlideShow::StartAtPicture() {
    sql::TOSTRELTable& records = *form_.ftbl;
    if (records.IsEmpty()) return false;
    // The picture shows the record found, not each one passed on the way: on a large
    // collection with few pictures, drawing every record passed held the window for seconds.
    platform::db::TControlsDisabled quiet(records);
    const platform::db::TBookmark start = records.GetBookmark();
    // The step count bounds the search to one round, since wrapping means the end of the table
    // cannot stop it. With 3 records and the cursor on the second, records 2, 3 and 1 are looked
    // at.
    for (std::int32_t step = 0, count = records.RecordCount(); step < count; ++step) {
        if (HasPicture()) return true;
        records.Next();
        if (records.Eof()) records.First();
    }
    if (!start.empty()) records.GotoBookmark(start);
    return false;
}

void TfrmSlideShow::NextSlide() {
    img->update();
    sql::TOSTRELTable& records = *form_.ftbl;
    // StartAtPicture accepts the record it starts on, so without this step the same slide would
    // stay. With pictures on records 2 and 5 of 5, record 2 leads to 3 and the search stops at 5;
    // from 5 the cursor wraps to 1 and stops at 2.
    records.Next();
    if (records.Eof()) records.First();
    StartAtPicture();
    img->update();
}

void TfrmSlideShow::showEvent(QShowEvent* event) {
    img->SetShowButtonBar(false);
    if (const QScreen* screen = QGuiApplication::primaryScreen()) setGeometry(screen->geometry());
    QDialog::showEvent(event);
    timer_->Start(kIntervalMs, [this] { NextSlide(); });
}

void TfrmSlideShow::Finish() {
    timer_->Stop();
    accept();
}

void TfrmSlideShow::mousePressEvent(QMouseEvent*) {
    Finish();
}

void TfrmSlideShow::changeEvent(QEvent* event) {
    if (event->type() == QEvent::ActivationChange) {
        // This event comes on gaining and on losing the activation. The flag makes only a loss
        // after a gain end the show, so a change arriving before the window was first active does
        // not close it.
        if (isActiveWindow()) {
            wasActive_ = true;
        } else if (wasActive_) {
            Finish();
        }
    }
    QDialog::changeEvent(event);
}

bool TfrmSlideShow::eventFilter(QObject* watched, QEvent* event) {
    // The picture fills the layout and gets the mouse and key events itself, so they are caught
    // here before it handles them.
    if (watched == img &&
        (event->type() == QEvent::MouseButtonPress || event->type() == QEvent::KeyRelease)) {
        Finish();
        return true;
    }
    return QDialog::eventFilter(watched, event);
}

}  // namespace koralind::app
