#pragma once

#include <QFrame>
#include <QImage>
#include <QTimer>
#include <array>
#include <string>

#include "collection/controls/data_aware/db_control.h"

class QToolButton;

namespace koralind::collection {

enum class TBorderStyle { bsNone, bsSingle };

// The data-aware picture control. The BLOB field holds one JPEG file (an empty BLOB is no
// picture); a record change loads it (AutoDisplay) without counting as a change. The picture is
// painted shrunk to the control keeping its aspect ratio (Stretch), optionally centred. Every
// picture the user loads, pastes or scans is written back as JPEG when the record is posted.
//
// A bar of seven buttons (load, save, copy, paste, scan through SANE, full screen, clear) appears
// while the pointer is over the control and hides a second after it left. A change of the picture
// needs a record that can be edited: load and scan refuse with a message otherwise; cut, paste and
// clear do nothing.
class TDBImageAspect : public QFrame, public TDBControl {
    Q_OBJECT

public:
    explicit TDBImageAspect(platform::TComponent* owner, QWidget* parent = nullptr);

    static const platform::TClassInfo& StaticClassInfo();
    const platform::TClassInfo& ClassInfo() const override { return StaticClassInfo(); }

    // The picture shown; null for none.
    const QImage& Picture() const { return picture_; }
    // Replaces the picture as an edit would (the record must be in edit already to store it).
    void SetPicture(const QImage& picture);
    // The picture as last painted with Stretch, on the window colour at the client size.
    const QImage& RenderedPicture() const { return rendered_; }
    bool PictureLoaded() const { return pictureLoaded_; }
    // Marks the change, counts the picture as loaded and repaints.
    void PictureChanged();
    // Reads the picture from the field unless it is loaded already; that is no change.
    void LoadPicture();

    bool AutoDisplay() const { return autoDisplay_; }
    void SetAutoDisplay(bool autoDisplay);
    bool Stretch() const { return stretch_; }
    void SetStretch(bool stretch);
    bool Center() const { return center_; }
    void SetCenter(bool center);
    bool QuickDraw() const { return quickDraw_; }
    void SetQuickDraw(bool quickDraw) { quickDraw_ = quickDraw; }
    TBorderStyle BorderStyle() const { return borderStyle_; }
    void SetBorderStyle(TBorderStyle style);
    bool ShowButtonBar() const { return showButtonBar_; }
    void SetShowButtonBar(bool show) { showButtonBar_ = show; }

    // The bar's commands.
    void LoadFromFileClick();
    void SaveToFileClick();
    void CopyToClipboard();
    void CutToClipboard();
    void PasteFromClipboard();
    void ScanClick();
    void FullScreenClick();
    void ClearClick();
    // The file parts of load and save, after the dialog.
    void LoadFromFile(const std::string& path);
    void SaveToFile(const std::string& path);

    QWidget& ButtonBar() const { return *bar_; }
    QToolButton& BarButton(std::size_t index) const { return *buttons_.at(index); }
    // The hide timer runs from the pointer's leaving; each tick hides the bar.
    QTimer& HideTimer() { return hideTimer_; }
    void HideTimerTick() { bar_->hide(); }

protected:
    void DataChange() override;
    void UpdateData() override;
    void paintEvent(QPaintEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;

private:
    void CreateButtonBar();
    // The bar lies along the top of the client area.
    void PlaceButtonBar();
    void ResetRendered(bool centredGlyph);
    // Asks the link to edit for a load or a scan; tells the user when it cannot.
    bool EditForNewPicture();

    QImage picture_;
    QImage rendered_;
    bool pictureLoaded_ = false;
    bool autoDisplay_ = true;
    bool stretch_ = true;
    bool center_ = false;
    bool quickDraw_ = true;
    TBorderStyle borderStyle_ = TBorderStyle::bsSingle;
    bool showButtonBar_ = true;
    QWidget* bar_;
    std::array<QToolButton*, 7> buttons_{};
    QTimer hideTimer_;
};

}  // namespace koralind::collection
