#pragma once

#include <QDialog>

class QCheckBox;

namespace koralind::app {

// The prompt before an online action ("Internet Connection Required"): OK or Cancel, and a box
// that stops the prompt from then on.
class TfrmConnectionRequired : public QDialog {
    Q_OBJECT
public:
    explicit TfrmConnectionRequired(QWidget* parent = nullptr);

    QCheckBox* cbDontShow = nullptr;
};

}  // namespace koralind::app
