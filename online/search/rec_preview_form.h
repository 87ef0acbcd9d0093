#pragma once

#include <QDialog>

class QPushButton;
class QTextEdit;

namespace koralind::online {

// The preview of a downloaded record: a note on top, the collection's edit pages in Pages(), and
// "Add this item to my collection" (accepts) and "Close" (rejects) at the bottom.
class TfrmRecPreview : public QDialog {
    Q_OBJECT

public:
    explicit TfrmRecPreview(QWidget* parent);

    // Where the collection's edit pages are built.
    QWidget* Pages() const { return pages_; }

    QTextEdit* Memo1 = nullptr;
    QPushButton* btnAdd = nullptr;
    QPushButton* btnClose = nullptr;

private:
    QWidget* pages_ = nullptr;
};

}  // namespace koralind::online
