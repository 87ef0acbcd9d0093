#pragma once

#include <QDialog>
#include <QStringList>

class QListWidget;

namespace koralind::online {

// "Records that failed publish": the records the service refused as too large, one "itemid
// title" entry each, under a note on what to check. Done closes it; closing frees it.
class TFailedRecordsWindow : public QDialog {
    Q_OBJECT

public:
    TFailedRecordsWindow(QWidget* parent, const QStringList& failed);

    QListWidget* lbFailed = nullptr;

protected:
    void showEvent(QShowEvent* event) override;
};

}  // namespace koralind::online
