#pragma once

#include <QLayout>
#include <vector>

namespace koralind::app {

// The layout of a bar of buttons and boxes that goes onto a second line when its window is
// narrower than the whole row, so that the bar never holds the window wider than the screen.
// Insertion by index and a stretch work as in a horizontal box layout.
class TWrappingBarLayout : public QLayout {
public:
    explicit TWrappingBarLayout(QWidget* parent);
    ~TWrappingBarLayout() override;

    void insertWidget(int index, QWidget* widget);
    void addStretch();

    void addItem(QLayoutItem* item) override;
    int count() const override;
    QLayoutItem* itemAt(int index) const override;
    QLayoutItem* takeAt(int index) override;
    QSize sizeHint() const override;
    QSize minimumSize() const override;
    Qt::Orientations expandingDirections() const override;
    bool hasHeightForWidth() const override;
    int heightForWidth(int width) const override;
    void setGeometry(const QRect& rect) override;

private:
    int Spacing() const;
    // The shown items' places within width, with the items they belong to.
    std::vector<std::pair<QLayoutItem*, QRect>> Places(int width) const;

    std::vector<QLayoutItem*> items_;
};

}  // namespace koralind::app
