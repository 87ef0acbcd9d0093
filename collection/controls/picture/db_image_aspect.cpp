/*
 * Shows the JPEG picture held in a BLOB field and lets the user replace, copy, save, scan or clear
 * it. A record change drops picture_ and, with AutoDisplay on, reads it again through LoadPicture;
 * otherwise Enter or a double click loads it. Commands that change the picture first make sure
 * that the record can be edited, then go through SetPicture, which marks the data link as
 * modified, and UpdateData later encodes the picture into the field. pictureLoaded_ separates a
 * picture that is settled, even an empty one, from one not yet read. Painting works from picture_
 * alone, and rendered_ is a separate copy kept beside it.
 */
#include "collection/controls/picture/db_image_aspect.h"

#include <QApplication>
#include <QClipboard>
#include <QFile>
#include <QFileInfo>
#include <QKeyEvent>
#include <QMimeData>
#include <QPainter>
#include <QToolButton>
#include <exception>
#include <memory>

#include "collection/common/prompts.h"
#include "collection/controls/common/file_dialogs.h"
#include "collection/controls/common/glyphs.h"
#include "collection/controls/common/qt_text.h"
#include "collection/controls/picture/full_screen_view.h"
#include "collection/controls/picture/jpeg_codec.h"
#include "collection/controls/picture/picture_fit.h"
#include "collection/controls/picture/scan_device_choice.h"
#include "platform/class_info_builder.h"
#include "platform/db/dataset.h"
#include "platform/exception_handler.h"

namespace koralind::collection {
namespace {

// One button of the bar. CreateButtonBar stores each button in buttons_ at the index of its entry,
// so a new entry needs a place there too. Left advances by 21: a button 20 pixels wide and a gap
// of 1.
struct TBarButton {
    int Left;
    const char* Glyph;
    const char* Hint;
    void (TDBImageAspect::*Command)();
};

// Scanning goes through SANE here, hence the scan button's words.
constexpr std::array<TBarButton, 7> kBarButtons = {{
    {1, "TOPEN", "Load from file", &TDBImageAspect::LoadFromFileClick},
    {22, "TSAVE", "Save to file", &TDBImageAspect::SaveToFileClick},
    {43, "TCOPY", "Copy to clipboard", &TDBImageAspect::CopyToClipboard},
    {64, "TPASTE", "Paste from clipboard", &TDBImageAspect::PasteFromClipboard},
    {85, "TSCAN", "Acquire Image from scanner or camera (SANE)", &TDBImageAspect::ScanClick},
    {106, "TFULLSCREEN", "Show this Image Full Screen", &TDBImageAspect::FullScreenClick},
    {127, "TCLEAR", "Clear Image", &TDBImageAspect::ClearClick},
}};

// Metafiles have no reader here, so they are not offered.
constexpr const char* kOpenFilter =
    "All (*.gif *.jpg *.jpeg *.png *.bmp);;GIF Image (*.gif);;JPEG Image File (*.jpg);;"
    "JPEG Image File (*.jpeg);;PNG Image (*.png);;Bitmaps (*.bmp)";
// These are the two endings that SaveToFile accepts; a format added here needs a branch there.
constexpr const char* kSaveFilter = "JPEG Image File (*.jpg);;Bitmap (*.bmp)";

}  // namespace

TDBImageAspect::TDBImageAspect(platform::TComponent* owner, QWidget* parent)
    : QFrame(parent), TDBControl(owner, *this), bar_(new QWidget(this)) {
    setFocusPolicy(Qt::StrongFocus);
    // Qt no longer clears the background before painting, so paintEvent has to cover the whole
    // area itself.
    setAttribute(Qt::WA_OpaquePaintEvent);
    SetBorderStyle(TBorderStyle::bsSingle);
    QPalette colours = palette();
    colours.setColor(backgroundRole(), colours.color(QPalette::Base));
    setPalette(colours);
    resize(105, 105);
    CreateButtonBar();
    PlaceButtonBar();
    hideTimer_.setInterval(1000);
    connect(&hideTimer_, &QTimer::timeout, this, [this] { HideTimerTick(); });
    // This comes last because it takes its size and colour from the frame, palette and widget size
    // set above.
    ResetRendered(false);
}

const platform::TClassInfo& TDBImageAspect::StaticClassInfo() {
    using I = TDBImageAspect;
    static const platform::TClassInfo info =
        platform::TClassInfoBuilder<I>("TDBImageAspect", &TDBControl::StaticClassInfo())
            .Boolean("AutoDisplay", &I::AutoDisplay, &I::SetAutoDisplay)
            .Boolean("Stretch", &I::Stretch, &I::SetStretch)
            .Boolean("Center", &I::Center, &I::SetCenter)
            .Boolean("QuickDraw", &I::QuickDraw, &I::SetQuickDraw)
            .Enum<TBorderStyle>("BorderStyle", "TBorderStyle", &I::BorderStyle, &I::SetBorderStyle)
            .Boolean("ShowButtonBar", &I::ShowButtonBar, &I::SetShowButtonBar)
            .Build();
    return info;
}

void TDBImageAspect::CreateButtonBar() {
    bar_->hide();
    // The bar lies over the picture, which would show between the buttons without a background of
    // its own.
    bar_->setAutoFillBackground(true);
    for (std::size_t i = 0; i < kBarButtons.size(); ++i) {
        const TBarButton& look = kBarButtons[i];
        auto* button = new QToolButton(bar_);
        button->setAutoRaise(true);
        button->setGeometry(look.Left, 1, 20, 20);
        button->setIcon(QIcon(Glyph(look.Glyph)));
        button->setToolTip(QString::fromLatin1(look.Hint));
        // A click on the bar leaves the keyboard focus where it is.
        button->setFocusPolicy(Qt::NoFocus);
        const auto command = look.Command;
        connect(button, &QToolButton::clicked, this, [this, command] {
            // Qt does not support exceptions that leave a slot, so a failing command is reported
            // here and the control lives on.
            try {
                (this->*command)();
            } catch (...) {
                platform::ApplicationHandleException(std::current_exception());
            }
        });
        buttons_[i] = button;
    }
}

// ---- properties ---------------------------------------------------------------------------------

void TDBImageAspect::SetAutoDisplay(bool autoDisplay) {
    if (autoDisplay == autoDisplay_) return;
    autoDisplay_ = autoDisplay;
    // Switching on reads the current record's picture if it is not loaded yet; switching off keeps
    // the one shown.
    if (autoDisplay) LoadPicture();
}

void TDBImageAspect::SetStretch(bool stretch) {
    if (stretch == stretch_) return;
    stretch_ = stretch;
    update();
}

void TDBImageAspect::SetCenter(bool center) {
    if (center == center_) return;
    center_ = center;
    update();
}

void TDBImageAspect::SetBorderStyle(TBorderStyle style) {
    // There is no early return for an unchanged style, because the constructor's call must set up
    // the frame whatever value borderStyle_ starts with.
    borderStyle_ = style;
    setFrameStyle(style == TBorderStyle::bsSingle ? QFrame::Panel | QFrame::Sunken
                                                  : QFrame::NoFrame);
    setLineWidth(style == TBorderStyle::bsSingle ? 1 : 0);
}

// ---- the picture and the field ------------------------------------------------------------------

void TDBImageAspect::SetPicture(const QImage& picture) {
    // A null image is valid and means that the picture is cleared.
    picture_ = picture;
    PictureChanged();
}

void TDBImageAspect::PictureChanged() {
    // This marks a change to write back, so pictures read from the field must not come through
    // here; LoadPicture sets picture_ directly.
    DataLink().Modified();
    // This holds for a cleared picture too. Otherwise Enter after a clear would read the stored
    // picture back before the change is posted.
    pictureLoaded_ = true;
    update();
}

void TDBImageAspect::ResetRendered(bool centredGlyph) {
    // A control squeezed to nothing still gets an image of 1 by 1, since QPainter cannot paint on
    // a null image.
    const QSize client = contentsRect().size().expandedTo(QSize(1, 1));
    rendered_ = QImage(client, QImage::Format_RGB32);
    rendered_.fill(palette().color(QPalette::Base));
    QPainter painter(&rendered_);
    const QPixmap glyph = Glyph("TNOIMAGEA");
    if (centredGlyph) {
        // Half of 32 is taken off to centre a 32-pixel glyph: in a client 103 wide it starts at 51
        // - 16 = 35.
        painter.drawPixmap(client.width() / 2 - 16, client.height() / 2 - 16, glyph);
    } else {
        painter.drawPixmap(0, 0, glyph);
    }
}

void TDBImageAspect::DataChange() {
    // The old picture goes first, so a failed or postponed load shows an empty field rather than
    // the previous record's picture. Clearing the flag is what lets LoadPicture read again.
    picture_ = QImage();
    pictureLoaded_ = false;
    if (autoDisplay_) {
        try {
            LoadPicture();
        } catch (...) {
            // A picture that cannot be read shows as none.
        }
    }
    update();
}

void TDBImageAspect::LoadPicture() {
    ResetRendered(false);
    platform::db::TField* field = Field();
    // A picture that is already loaded stays, which protects one the user has set but not yet
    // posted.
    if (field == nullptr || !field->IsBlob() || pictureLoaded_ || field->DataSet() == nullptr) {
        return;
    }
    try {
        QByteArray bytes;
        {
            std::unique_ptr<platform::TStream> stream =
                field->DataSet()->CreateBlobStream(*field, platform::db::bmRead);
            char chunk[65536];
            for (;;) {
                const std::size_t read = stream->Read(chunk, sizeof chunk);
                // A read of 0 bytes marks the end; shorter reads are simply appended, so the
                // BLOB's size need not be known beforehand.
                if (read == 0) break;
                bytes.append(chunk, static_cast<qsizetype>(read));
            }
        }
        if (!bytes.isEmpty()) {
            // The stored picture is shown as it is: loading it is no change to write back.
            const QImage decoded = DecodeJpeg(bytes);
            // An empty or undecodable BLOB leaves pictureLoaded_ false, so a later Enter or double
            // click tries again.
            if (!decoded.isNull()) {
                picture_ = decoded;
                pictureLoaded_ = true;
                update();
            }
        }
        ResetRendered(true);
    } catch (...) {
        // Errors while reading the BLOB show as no picture, without a message.
    }
}

void TDBImageAspect::UpdateData() {
    platform::db::TField* field = Field();
    // A cleared picture is stored as a null field, not as an empty BLOB.
    if (picture_.isNull()) {
        field->Clear();
        return;
    }
    // Whatever file type a picture came from, it is stored as JPEG, the format LoadPicture
    // decodes. A PNG or GIF therefore loses its transparency on the way.
    const QByteArray bytes = EncodeJpeg(picture_);
    std::unique_ptr<platform::TStream> stream =
        field->DataSet()->CreateBlobStream(*field, platform::db::bmWrite);
    stream->WriteBuffer(bytes.constData(), static_cast<std::size_t>(bytes.size()));
}

// ---- painting -----------------------------------------------------------------------------------

void TDBImageAspect::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    const QRect client = contentsRect();
    const QColor background = palette().color(backgroundRole());
    if (!pictureLoaded_ || picture_.isNull()) {
        painter.fillRect(client, background);
    } else {
        // PictureRect works from a client area that starts at 0,0; the shift moves its result
        // inside the frame.
        const QRect target =
            PictureRect(picture_.size(), client.size(), stretch_, center_).translated(client.topLeft());
        QRegion around(client);
        // The background is filled around the picture and not beneath it, so no pixel of the
        // picture flashes in the background colour first.
        around -= target;
        painter.setClipRegion(around);
        painter.fillRect(client, background);
        // A picture larger than the client area is cut off here instead of running over the frame.
        painter.setClipRect(client);
        painter.drawImage(target, picture_);
        if (stretch_) {
            rendered_ = QImage(client.size(), QImage::Format_RGB32);
            rendered_.fill(palette().color(QPalette::Base));
            QPainter copy(&rendered_);
            // The copy has no frame, so the shift is taken back: with a client area starting at
            // 1,1, a target at 1,1 lands at 0,0.
            copy.drawImage(target.translated(-client.topLeft()), picture_);
        }
    }
    if (hasFocus()) {
        painter.setClipping(false);
        painter.setPen(palette().color(QPalette::Shadow));
        // A one-pixel pen draws the right and bottom edges one pixel beyond the rectangle's size,
        // hence the -1 to stay inside.
        painter.drawRect(client.adjusted(0, 0, -1, -1));
    }
    painter.setClipping(false);
    // The base class's paintEvent is not called, so the frame has to be drawn here.
    drawFrame(&painter);
}

void TDBImageAspect::PlaceButtonBar() {
    const QRect client = contentsRect();
    // The 22 pixels hold a 20-pixel button with one pixel above and below.
    bar_->setGeometry(client.left(), client.top(), client.width(), 22);
}

void TDBImageAspect::resizeEvent(QResizeEvent* event) {
    // No layout manages the bar, so it has to follow the width here.
    PlaceButtonBar();
    QFrame::resizeEvent(event);
}

void TDBImageAspect::focusInEvent(QFocusEvent* event) {
    // The focus rectangle is part of paintEvent, so gaining or losing the focus needs a repaint.
    update();
    QFrame::focusInEvent(event);
}

void TDBImageAspect::focusOutEvent(QFocusEvent* event) {
    update();
    QFrame::focusOutEvent(event);
}

// ---- keys and the pointer -------------------------------------------------------------------------

void TDBImageAspect::keyPressEvent(QKeyEvent* event) {
    const int key = event->key();
    // Keys on the numeric pad carry an extra modifier; without removing it, Shift+Insert there
    // would fail the exact comparisons below.
    const Qt::KeyboardModifiers modifiers = event->modifiers() & ~Qt::KeypadModifier;
    // The comparison is exact, so Ctrl+Shift+C is not a copy and goes on to the base class.
    const bool ctrl = modifiers == Qt::ControlModifier;
    const bool shift = modifiers == Qt::ShiftModifier;
    try {
        if (key == Qt::Key_Return || key == Qt::Key_Enter) {
            LoadPicture();
        } else if ((ctrl && (key == Qt::Key_C || key == Qt::Key_Insert))) {
            CopyToClipboard();
        } else if ((ctrl && key == Qt::Key_V) || (shift && key == Qt::Key_Insert)) {
            PasteFromClipboard();
        } else if ((ctrl && key == Qt::Key_X) || (shift && key == Qt::Key_Delete)) {
            CutToClipboard();
        } else if (key == Qt::Key_Escape) {
            ResetToField();
        } else {
            QFrame::keyPressEvent(event);
            // Returning here skips the accept below, so a key this control does not use can still
            // reach the parent.
            return;
        }
    } catch (...) {
        // The key still counts as handled after an error, so it does not also act on the parent.
        platform::ApplicationHandleException(std::current_exception());
    }
    event->accept();
}

void TDBImageAspect::mousePressEvent(QMouseEvent* event) {
    if (event->button() == Qt::LeftButton && focusPolicy() != Qt::NoFocus) setFocus();
    QFrame::mousePressEvent(event);
}

void TDBImageAspect::mouseDoubleClickEvent(QMouseEvent* event) {
    // With AutoDisplay off this is the mouse's way to show the picture; once one is loaded it
    // stays.
    LoadPicture();
    QFrame::mouseDoubleClickEvent(event);
}

void TDBImageAspect::enterEvent(QEnterEvent* event) {
    if (showButtonBar_ && isEnabled()) {
        PlaceButtonBar();
        bar_->show();
        bar_->raise();
        // Coming back before the second is over keeps the bar from being hidden under the pointer.
        hideTimer_.stop();
    }
    QFrame::enterEvent(event);
}

void TDBImageAspect::leaveEvent(QEvent* event) {
    // Moving from the picture onto the bar does not come here, since Qt sends a parent no leave
    // event when the pointer enters its child.
    if (showButtonBar_ && isEnabled()) hideTimer_.start();
    QFrame::leaveEvent(event);
}

// ---- commands -------------------------------------------------------------------------------------

bool TDBImageAspect::EditForNewPicture() {
    // The field is tested first, so a control without one gets the message and no attempt to edit.
    if (Field() != nullptr && EnsureEditing()) return true;
    ShowMessage("The picture cannot be changed: the record cannot be edited.");
    return false;
}

void TDBImageAspect::LoadFromFileClick() {
    // The check comes before the dialog, so nobody picks a file for a record that cannot take it.
    // LoadFromFile checks again because it can be called with a path directly.
    if (!EditForNewPicture()) return;
    if (const std::optional<std::string> path = AskOpenFile(kOpenFilter, PicturesFolder()))
        LoadFromFile(*path);
}

void TDBImageAspect::LoadFromFile(const std::string& path) {
    const QString name = ToQString(path);
    // The part after the last dot counts, in lower case: "a.b.JPG" gives "jpg".
    const QString extension = QFileInfo(name).suffix().toLower();
    if (extension == QLatin1String("wmf")) {
        ShowMessage("Metafiles (.wmf) cannot be loaded: \"" + path + "\"");
        return;
    }
    if (extension != QLatin1String("gif") && extension != QLatin1String("jpg") &&
        extension != QLatin1String("jpeg") && extension != QLatin1String("png") &&
        extension != QLatin1String("bmp")) {
        ShowMessage("Pictures are loaded from .jpg, .jpeg, .png, .gif or .bmp files; \"" + path +
                    "\" was not loaded.");
        return;
    }
    // The ending is checked before this, so an unsuitable file does not touch the record's edit
    // state.
    if (!EditForNewPicture()) return;
    const QImage image = ReadPictureFile(name);
    // A fitting name does not prove the content; an unreadable file leaves the present picture in
    // place.
    if (image.isNull()) {
        ShowMessage("\"" + path + "\" is not a picture that can be read.");
        return;
    }
    SetPicture(image);
}

void TDBImageAspect::SaveToFileClick() {
    if (const std::optional<std::string> path = AskSaveFile(kSaveFilter, "jpg")) SaveToFile(*path);
}

void TDBImageAspect::SaveToFile(const std::string& path) {
    const QString name = ToQString(path);
    const QString extension = QFileInfo(name).suffix().toLower();
    // "jpeg" is accepted for loading but not here, so "a.jpeg" gets the message.
    if (extension != QLatin1String("jpg") && extension != QLatin1String("bmp")) {
        ShowMessage("Pictures are saved as .jpg or .bmp files; \"" + path + "\" was not written.");
        return;
    }
    // Without a picture the method ends before any file is opened, so an existing file of that
    // name keeps its content.
    if (picture_.isNull()) return;
    bool written = false;
    if (extension == QLatin1String("jpg")) {
        QFile file(name);
        const QByteArray bytes = EncodeJpeg(picture_);
        // A failed open skips the write, and a write that takes fewer bytes than the encoded
        // picture has counts as failed too.
        written = file.open(QIODevice::WriteOnly | QIODevice::Truncate) &&
                  file.write(bytes) == bytes.size();
    } else {
        written = picture_.save(name, "BMP");
    }
    if (!written) ShowMessage("\"" + path + "\" could not be written.");
}

void TDBImageAspect::CopyToClipboard() {
    // With no picture the clipboard keeps what it holds.
    if (!picture_.isNull()) QApplication::clipboard()->setImage(picture_);
}

void TDBImageAspect::CutToClipboard() {
    // EnsureEditing stands last, so cutting from an empty control does not start an edit.
    if (picture_.isNull() || Field() == nullptr || !EnsureEditing()) return;
    // The copy has to come first, because SetPicture empties picture_.
    CopyToClipboard();
    SetPicture(QImage());
}

void TDBImageAspect::PasteFromClipboard() {
    const QMimeData* data = QApplication::clipboard()->mimeData();
    // Unlike loading and scanning, a paste that cannot be done ends without a message.
    if (data == nullptr || !data->hasImage() || Field() == nullptr || !EnsureEditing()) return;
    SetPicture(qvariant_cast<QImage>(data->imageData()));
}

void TDBImageAspect::ClearClick() {
    if (picture_.isNull() || Field() == nullptr || !EnsureEditing()) return;
    SetPicture(QImage());
}

void TDBImageAspect::ScanClick() {
    if (!EditForNewPicture()) return;
    const TScanResult result = ScanFirstImage(ScanDeviceChooser());
    // An error text takes precedence over an image that may have come with it.
    if (!result.Error.empty()) {
        ShowMessage(result.Error);
        return;
    }
    // A scan can end with neither error nor image; the present picture then stays.
    if (result.Image.isNull() || result.Image.height() == 0) return;
    SetPicture(result.Image);
}

void TDBImageAspect::FullScreenClick() {
    if (picture_.isNull()) return;
    TFullScreenView view(picture_);
    // The call returns when the view is closed, so the view can live on the stack.
    view.exec();
}

}  // namespace koralind::collection
