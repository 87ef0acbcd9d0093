#pragma once

#include <QDialog>
#include <QImage>

class QComboBox;
class QScrollArea;

namespace koralind::online {

class TWebImage;

// "View Image": a catalogue picture at 100 % to 400 % of its natural size in a borderless
// scroll box.
class TfrmPreviewImage : public QDialog {
    Q_OBJECT

public:
    TfrmPreviewImage(const QImage& picture, QWidget* parent);

    QComboBox* cboZoom = nullptr;
    QScrollArea* ScrollBox = nullptr;
    TWebImage* WebImage = nullptr;

private:
    void Zoom(int index);
};

}  // namespace koralind::online
