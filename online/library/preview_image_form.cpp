#include "online/library/preview_image_form.h"

#include <QComboBox>
#include <QScrollArea>
#include <QVBoxLayout>

#include "online/library/web_image.h"

namespace koralind::online {

TfrmPreviewImage::TfrmPreviewImage(const QImage& picture, QWidget* parent) : QDialog(parent) {
    setObjectName(QStringLiteral("frmPreviewImage"));
    setWindowTitle(QStringLiteral("View Image"));
    resize(480, 400);

    cboZoom = new QComboBox(this);
    cboZoom->setObjectName(QStringLiteral("cboZoom"));
    cboZoom->addItems({"100%", "200%", "300%", "400%"});
    ScrollBox = new QScrollArea(this);
    ScrollBox->setFrameShape(QFrame::NoFrame);
    WebImage = new TWebImage(ScrollBox);
    WebImage->setCursor(Qt::ArrowCursor);
    WebImage->SetPicture(picture);
    ScrollBox->setWidget(WebImage);

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(cboZoom, 0, Qt::AlignLeft);
    layout->addWidget(ScrollBox, 1);
    connect(cboZoom, &QComboBox::currentIndexChanged, this, &TfrmPreviewImage::Zoom);
    cboZoom->setCurrentIndex(0);
    Zoom(0);
}

void TfrmPreviewImage::Zoom(int index) {
    if (index < 0) return;
    WebImage->resize(WebImage->Picture().size() * (index + 1));
}

}  // namespace koralind::online
