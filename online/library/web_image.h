#pragma once

#include <QImage>
#include <QLabel>

namespace koralind::online {

// A picture fetched from the online library, shown stretched to the control's size with a hand
// cursor; a click asks for it enlarged.
class TWebImage : public QLabel {
    Q_OBJECT

public:
    explicit TWebImage(QWidget* parent);

    const QImage& Picture() const { return picture_; }
    void SetPicture(const QImage& picture);

Q_SIGNALS:
    void clicked();

protected:
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    QImage picture_;
};

// The picture in bytes as a QImageReader decodes them, within its allocation limit, so that a
// picture announcing huge dimensions is refused instead of exhausting memory. Raises EOnlineError
// naming address when the bytes are no picture it can read.
QImage DecodeDownloadedPicture(const QByteArray& bytes, const QString& address);

}  // namespace koralind::online
