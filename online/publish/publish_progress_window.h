#pragma once

#include <QDialog>
#include <functional>

class QFrame;
class QLabel;
class QProgressBar;
class QPushButton;

namespace koralind::online {

// The window that follows a publish run ("Publishing Collection to Koralind Online"): the record
// counter lblcur, the step in lblStatus, the line bar pbrec (shown only while a document is
// sent), the transfer rate lblSpeed, on the right the picture panel Panel2 over the record bar
// pb, and a Cancel button. The run writes the labels and bars; Cancel calls OnCancel.
class TPublishProgressWindow : public QDialog {
    Q_OBJECT

public:
    explicit TPublishProgressWindow(QWidget* parent);

    std::function<void()> OnCancel;

    QLabel* lblcur = nullptr;
    QLabel* lblStatus = nullptr;
    QProgressBar* pbrec = nullptr;
    QLabel* lblSpeed = nullptr;
    QFrame* Panel2 = nullptr;
    QProgressBar* pb = nullptr;
    QPushButton* btnCancel = nullptr;

    // lblStatus, repainted at once: the run blocks between its steps.
    void ShowStatus(const QString& text);
    // Panel2 in lime, the sign that every record went.
    void ShowFinished();
};

}  // namespace koralind::online
