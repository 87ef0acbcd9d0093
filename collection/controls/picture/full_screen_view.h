#pragma once

#include <QDialog>
#include <QImage>

namespace koralind::collection {

// A picture at its own size, centred on a black screen; a click anywhere closes it.
class TFullScreenView : public QDialog {
    Q_OBJECT

public:
    explicit TFullScreenView(const QImage& picture, QWidget* parent = nullptr);

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;

private:
    QImage picture_;
};

}  // namespace koralind::collection
